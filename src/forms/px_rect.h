#pragma once
#include <algorithm>

namespace tb {

// A rectangle in pixels.
struct PxRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
  bool operator==(const PxRect&) const = default;
};

// True when `a` and `b` share a pixel.
inline bool Overlaps(const PxRect& a, const PxRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h && !a.Empty() &&
         !b.Empty();
}
// The part of `a` inside `b`.
inline PxRect Intersect(const PxRect& a, const PxRect& b) {
  if (!Overlaps(a, b)) return {};
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  return {x0, y0, std::min(a.x + a.w, b.x + b.w) - x0, std::min(a.y + a.h, b.y + b.h) - y0};
}

}  // namespace tb
