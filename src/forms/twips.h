#pragma once
#include <cmath>

namespace tb {

// A length in twips as whole pixels, at `twips_per_pixel`, to the nearest.
inline int TwipsToPixels(float twips, float twips_per_pixel) {
  return static_cast<int>(std::lround(static_cast<double>(twips) / twips_per_pixel));
}

}  // namespace tb
