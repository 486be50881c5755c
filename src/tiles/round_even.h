#pragma once
#include <cmath>
#include <cstdint>

namespace tb {

// Rounds to the nearest whole number, halves to the even neighbour
// (10.5 -> 10, 11.5 -> 12).
inline std::int32_t RoundEven(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

}  // namespace tb
