// Window systems' millisecond stamps read on the toolkit's clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include <ctime>

#include "forms/event_stamp.h"
#include "platform/posix/process_support.h"

namespace tb {
namespace {

constexpr Nanos Ms(std::int64_t ms) { return ms * kMillisecond; }

// The monotonic clock read in nanoseconds and in wrapping milliseconds:
// 2^32 ms is about 49.7 days of uptime, after which the stamps start at 0
// again while Now() goes on.
constexpr std::int64_t kWrap = std::int64_t{1} << 32;

// A display server's stamp is looked for on the monotonic clock, then on
// the real-time clock (here 1'000'000 s on), and read on the monotonic
// one, in nanoseconds, wherever it is found.
TEST(DisplayStamps, AreReadOnOurClockWhereTheyCanBeOnIt) {
  constexpr std::int64_t kRealAhead = 1'000'000'000;  // ms from the monotonic clock to the real-time clock
  struct Case {
    const char* name;
    Nanos now, since;
    std::uint32_t stamp;
    std::optional<Nanos> made;
  };
  const auto real = [&](std::int64_t monotonic_ms) { return static_cast<std::uint32_t>(monotonic_ms + kRealAhead); };
  const Case cases[] = {
      {"made 300 ms ago", Ms(50'000), Ms(49'000), 49'700, Ms(49'700)},
      {"made in the millisecond that is now", Ms(50'000) + 400'000, Ms(49'000), 50'000, Ms(50'000) + 400'000},
      {"a coarse clock a little ahead", Ms(50'000), Ms(49'000), 50'020, Ms(50'000)},
      {"on the real-time clock, 300 ms ago", Ms(50'000), Ms(49'000), real(49'700), Ms(49'700)},
      {"far ahead: another clock", Ms(50'000), Ms(49'000), 51'000, std::nullopt},
      {"before the window was made: another clock", Ms(50'000), Ms(49'000), 10'000, std::nullopt},
      {"a virtual device counting from 0", Ms(50'000), Ms(49'000), 3, std::nullopt},
      {"across the wrap", Ms(kWrap + 200), Ms(kWrap - 1'000), static_cast<std::uint32_t>(kWrap - 300),
       Ms(kWrap - 300)},
      {"after the wrap", Ms(3 * kWrap + 5'000), Ms(3 * kWrap + 1'000), 4'000, Ms(3 * kWrap + 4'000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t clocks[] = {StampClock(c.now), StampClock(c.now + Ms(kRealAhead))};
    EXPECT_EQ(StampTimeOnClocks(c.stamp, clocks, c.now, c.since), c.made);
  }
}

// The machine's own clocks, as a display server stamps with them: a stamp
// from the monotonic clock and one from the real-time clock (KWin's fake
// input), each made 300 ms ago, both read as made 300 ms ago.
TEST(DisplayStamps, FromEitherOfThisMachinesClocksAreReadAsMadeWhenTheyWere) {
  const auto real_now = [] {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return Nanos{ts.tv_sec} * kSecond + ts.tv_nsec;
  };
  const Nanos now = MonotonicNow();
  const Nanos since = now - Ms(5'000);
  const std::uint32_t monotonic_stamp = StampClock(now - Ms(300));
  const std::uint32_t real_stamp = StampClock(real_now() - Ms(300));
  for (const std::uint32_t stamp : {monotonic_stamp, real_stamp}) {
    const std::optional<Nanos> made = DisplayStampTime(stamp, since);
    ASSERT_TRUE(made.has_value()) << stamp;
    // The stamps are whole milliseconds, and the test itself takes a little.
    EXPECT_GE(*made, now - Ms(302)) << stamp;
    EXPECT_LE(*made, MonotonicNow() - Ms(299)) << stamp;
  }
}

// Windows' tick count is the system's own clock for its stamps: read
// beside ours, any stamp is placed by its age, across the tick count's wrap.
TEST(TickStamps, ArePlacedByTheirAge) {
  EXPECT_EQ(StampTime(9'500, 10'000, Ms(777'000)), Ms(776'500));
  EXPECT_EQ(StampTime(0xFFFFFF00u, 0x100u, Ms(777'000)), Ms(777'000 - 0x200));
  EXPECT_EQ(StampTime(10'010, 10'000, Ms(777'000)), Ms(777'000));
}

}  // namespace
}  // namespace tb
