#pragma once
#include <cstdint>

namespace tb {

// Colours as 0xRRGGBB.
using Color = std::uint32_t;

inline constexpr Color kBlack = 0x000000;
// The system colours that picture boxes take by default.
inline constexpr Color kWindowColor = 0xFFFFFF;
inline constexpr Color kWindowTextColor = 0x000000;

}  // namespace tb
