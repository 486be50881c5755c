#pragma once
// Window systems stamp each input event with the time it was made, in
// milliseconds on a clock of theirs that wraps at 2^32. These read such a
// stamp on the toolkit's clock (Toolkit::Now), so that input is judged by
// when it happened, not by when the saver got to read it.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace tb {

// The time that `stamp` stands for, where the system's clock read
// `stamp_now` at `now`. A stamp up to 2^31 ms behind `stamp_now` is past;
// one ahead of it (the system's clock ticking coarsely) is taken as now.
inline Nanos StampTime(std::uint32_t stamp, std::uint32_t stamp_now, Nanos now) {
  const auto age = static_cast<std::int32_t>(stamp_now - stamp);
  return age <= 0 ? now : now - Nanos{age} * kMillisecond;
}

// X servers and Wayland compositors stamp input with the monotonic clock,
// which Now() reads too (there in nanoseconds). That is how they are
// built, not a promise of their protocols: a server on another machine, or
// a virtual device that stamps as it likes, uses another clock. So a stamp
// is read on ours only where it can be on it: made no earlier than
// `since` (the form's window was made then: no event of its can be older)
// and not ahead of `now`, each with a slack for coarse clocks. Any other
// is nullopt: when it was made is not known.
inline std::optional<Nanos> MonotonicStampTime(std::uint32_t stamp, Nanos now, Nanos since) {
  constexpr Nanos kSlack = 100 * kMillisecond;
  const auto now_ms = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now / kMillisecond));
  const auto age = static_cast<std::int32_t>(now_ms - stamp);
  const Nanos at = now - Nanos{age} * kMillisecond;
  if (at > now + kSlack || at < since - kSlack) return std::nullopt;
  return std::min(at, now);
}

}  // namespace tb
