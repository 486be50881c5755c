#pragma once
// How large a picture can be. Every backend keeps a picture in one piece
// of 4-byte pixels: a Wayland shm pool, an X pixmap, a DIB section. Their
// sizes are 32-bit signed byte counts and 15-bit sides, so a screen (or a
// scale) that asks for more gets a clear refusal, never a wrapped size.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tb {

inline constexpr long long kMaxImageSide = 32767;
inline constexpr long long kMaxImageBytes = INT32_MAX;

// The bytes of a w x h picture whose rows are `stride` bytes apart (at
// least w * 4); nullopt when a side is not 1 to kMaxImageSide or the whole
// is over kMaxImageBytes.
constexpr std::optional<std::size_t> ImageBytes(long long w, long long h, long long stride = 0) {
  if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide) return std::nullopt;
  if (stride < w * 4) stride = w * 4;
  if (stride > kMaxImageBytes || stride * h > kMaxImageBytes) return std::nullopt;
  return static_cast<std::size_t>(stride * h);
}

}  // namespace tb
