#pragma once
// Window systems stamp each input event with the time it was made, in
// milliseconds on a clock of theirs that wraps at 2^32. These read such a
// stamp on the toolkit's clock (Toolkit::Now), so that input is judged by
// when it happened, not by when the saver got to read it.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "forms/clock.h"

namespace tb {

// The time that `stamp` stands for, where the system's clock read
// `stamp_now` at `now`. A stamp up to 2^31 ms behind `stamp_now` is past;
// one ahead of it (the system's clock ticking coarsely) is taken as now.
inline Nanos StampTime(std::uint32_t stamp, std::uint32_t stamp_now, Nanos now) {
  const auto age = static_cast<std::int32_t>(stamp_now - stamp);
  return age <= 0 ? now : now - Nanos{age} * kMillisecond;
}

// X servers and Wayland compositors stamp input with a clock of this
// machine's in milliseconds: most with the monotonic clock, which Now()
// reads too (there in nanoseconds), some with the real-time clock (KWin
// stamps what its fake-input devices send so). That is how they are
// built, not a promise of their protocols: a server on another machine,
// or a virtual device that stamps as it likes, uses yet another. So a
// stamp is read on the first of `clocks` (each read now, in milliseconds
// cut to 32 bits) that it can be on: made no earlier than `since` (the
// form's window was made then: no event of its can be older) and not
// ahead of `now`, each with a slack for coarse clocks. On none of them it
// is nullopt: when it was made is not known.
inline std::optional<Nanos> StampTimeOnClocks(std::uint32_t stamp, std::span<const std::uint32_t> clocks, Nanos now,
                                              Nanos since) {
  constexpr Nanos kSlack = 100 * kMillisecond;
  for (const std::uint32_t clock_now : clocks) {
    const auto age = static_cast<std::int32_t>(clock_now - stamp);
    const Nanos at = now - Nanos{age} * kMillisecond;
    if (at <= now + kSlack && at >= since - kSlack) return std::min(at, now);
  }
  return std::nullopt;
}

// Milliseconds of a clock read in nanoseconds, cut to 32 bits as stamps are.
inline std::uint32_t StampClock(Nanos t) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(t / kMillisecond));
}

}  // namespace tb
