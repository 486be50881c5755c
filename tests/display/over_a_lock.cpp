#include "over_a_lock.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <filesystem>
#include <string>
#include <thread>

namespace tb::displaytest {

using namespace tb::testsupport;

namespace {

constexpr unsigned kLockColour = 0x336699;

// The lock's colour everywhere on every output, but for its indicator (a
// ring about the middle, shown while the person types) and the pointer.
bool LockShows(const Compositor& c) {
  for (int i = 0; i < static_cast<int>(c.Outputs().size()); ++i) {
    const auto out = c.Grab(i);
    if (!out) return false;
    const int cx = out->Width() / 2, cy = out->Height() / 2;
    for (int y = 0; y < out->Height(); y += 31)
      for (int x = 0; x < out->Width(); x += 37)
        if ((std::abs(x - cx) > 80 || std::abs(y - cy) > 80) && out->Pixel(x, y) != kLockColour) return false;
  }
  return true;
}

// The lock's indicator shows on some output: it has had a key. Its ring
// (50 pixels about the middle) is looked for left of and above the
// middle, where a pointer resting there does not reach.
bool IndicatorShows(const Compositor& c) {
  for (int i = 0; i < static_cast<int>(c.Outputs().size()); ++i) {
    const auto out = c.Grab(i);
    if (!out) continue;
    const int cx = out->Width() / 2, cy = out->Height() / 2;
    for (int y = cy - 60; y < cy - 5; y += 2)
      for (int x = cx - 60; x < cx - 5; x += 2)
        if (out->Pixel(x, y) != kLockColour) return true;
  }
  return false;
}

}  // namespace

void ExpectASaverOverALockToGiveWay(const Compositor& c, InputDriver& input) {
  Process lock({"swaylock", "-c", "336699"}, c.ClientEnv(), /*quiet=*/true);
  ASSERT_TRUE(WaitUntil([&c] { return LockShows(c); }, Patience(), 20ms)) << "swaylock does not lock";
  ASSERT_FALSE(IndicatorShows(c)) << "swaylock shows its indicator before any key";
  // With the trace on, it says which rule gave way.
  const std::string dir = MakeTempDir("/tmp/tilebounce-lock-trace-");
  auto saver = StartSaver(c, {"/S"}, {"TILEBOUNCE_TRACE=1"}, dir + "/stderr.txt");
  // Keys while it runs, from its start on: each one the saver would take
  // would be a key of the person's password lost to the lock.
  std::optional<int> status;
  for (int key = 0; key < 10 && !status; ++key) {
    std::this_thread::sleep_for(100ms);
    input.Key(KEY_A);
    status = saver->WaitExit(0ms);
  }
  if (!status) status = saver->WaitExit(Patience());
  ASSERT_TRUE(status.has_value()) << "the saver runs on beneath the lock";
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(lock.Running());
  EXPECT_TRUE(LockShows(c)) << "something of the saver shows over the lock";
  EXPECT_TRUE(WaitUntil([&c] { return IndicatorShows(c); }, Patience(), 20ms))
      << "the keys did not reach the lock";
  std::string ended;
  for (const std::string& line : ReadLines(dir + "/stderr.txt"))
    if (line.starts_with("tilebounce: trace: ended")) ended = line;
  EXPECT_NE(ended.find("lock"), std::string::npos) << "the trace names no lock rule: \"" << ended << "\"";
  EXPECT_NE(ended.find(", seen "), std::string::npos) << "the trace does not say when: \"" << ended << "\"";
  std::filesystem::remove_all(dir);
}

}  // namespace tb::displaytest
