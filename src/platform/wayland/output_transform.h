#pragma once
// An output's transform: its pictures (as a screen copy hands them over)
// are in the output's own orientation, and the user sees them turned
// and/or mirrored. These map a point as seen back to the picture.
#include <cstdint>

namespace tb::wl {

// The values of wl_output.transform.
enum class Transform : std::uint8_t {
  Normal = 0, R90, R180, R270, Flipped, Flipped90, Flipped180, Flipped270
};

inline Transform TransformFrom(std::int32_t value) {
  return value >= 0 && value <= 7 ? static_cast<Transform>(value) : Transform::Normal;
}

// True when the transform turns the picture a quarter: seen, its width is
// the picture's height.
inline bool SwapsSides(Transform t) {
  const auto v = static_cast<int>(t);
  return (v & 1) != 0;
}

struct PicturePoint {
  long x, y;
};

// The pixel of a w x h picture that shows at (sx, sy) of the output as
// seen (sx < h and sy < w when SwapsSides, else sx < w and sy < h).
// wl_output turns counter-clockwise, and a flipped transform mirrors
// around the vertical axis before it turns.
inline PicturePoint PictureAt(Transform t, long sx, long sy, long w, long h) {
  switch (t) {
    case Transform::Normal: return {sx, sy};
    case Transform::R90: return {sy, h - 1 - sx};
    case Transform::R180: return {w - 1 - sx, h - 1 - sy};
    case Transform::R270: return {w - 1 - sy, sx};
    case Transform::Flipped: return {w - 1 - sx, sy};
    case Transform::Flipped90: return {sy, sx};
    case Transform::Flipped180: return {sx, h - 1 - sy};
    case Transform::Flipped270: return {w - 1 - sy, h - 1 - sx};
  }
  return {sx, sy};
}

}  // namespace tb::wl
