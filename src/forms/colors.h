#pragma once
#include <cstdint>

namespace tb {

// Colours as 0xRRGGBB.
using Color = std::uint32_t;

inline constexpr Color kBlack = 0x000000;
// The system colours that picture boxes take by default.
inline constexpr Color kWindowColor = 0xFFFFFF;
inline constexpr Color kWindowTextColor = 0x000000;

// A 32-bit pixel with red and blue traded (0xAARRGGBB <-> 0xAABBGGRR), as
// pictures in the other byte order are read.
constexpr std::uint32_t SwapRedBlue(std::uint32_t p) {
  return (p & 0xFF00FF00U) | ((p >> 16) & 0xFFU) | ((p & 0xFFU) << 16);
}

}  // namespace tb
