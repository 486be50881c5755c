#pragma once
#include <algorithm>

namespace tb {

// Clips one axis of a copy of `len` pixels from source offset `s` to
// destination offset `d`, so that it lies inside both a destination of
// `dmax` and a source of `smax` pixels; `len` ends up <= 0 when nothing is left.
inline void ClipSpan(int& d, int& s, int& len, int dmax, int smax) {
  const int shift = std::max({0, -d, -s});
  d += shift;
  s += shift;
  len -= shift;
  len = std::min({len, dmax - d, smax - s});
}

}  // namespace tb
