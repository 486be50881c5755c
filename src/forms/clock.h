#pragma once
#include <cstdint>

namespace tb {

// Monotonic time in nanoseconds. The X11 backend reads CLOCK_MONOTONIC; the
// headless backend keeps a virtual clock that only its tests advance.
using Nanos = std::int64_t;

inline constexpr Nanos kMillisecond = 1'000'000;
inline constexpr Nanos kSecond = 1'000'000'000;

}  // namespace tb
