#include <algorithm>

#include "print_by_name.h"
#include "saver_fixture.h"

namespace tb::test {
namespace {

using tb::testing_support::PrintTo;

// 1024 x 768 pixels at 15 twips: W = 15360, H = 11520, tiles 1920 x 1920.
constexpr float W = 15360, H = 11520, TW = 1920, TH = 1920;

struct TickCase {
  const char* name;
  float left, top;
  std::int16_t step_x, step_y;
  int shrink_to_px;  // 0: the screen keeps its size
  // Tile 3's left, top and steps after each of three ticks.
  struct After {
    float left, top;
    std::int16_t step_x, step_y;
  } after[3];
};

class Tick : public ::testing::TestWithParam<TickCase> {};

// One tile, placed and given steps by hand, then ticked three times.
TEST_P(Tick, MovesThenReversesAfterPassingAnEdge) {
  const TickCase& c = GetParam();
  Saver s("/S");
  ASSERT_FALSE(s.Start());
  s.Tile(3).Move(c.left, c.top);
  s.form.StepX[3] = c.step_x;
  s.form.StepY[3] = c.step_y;
  if (c.shrink_to_px) s.tk.SetScreenSizePx(c.shrink_to_px, c.shrink_to_px);
  for (const auto& a : c.after) {
    s.form.Timer1_Timer();
    EXPECT_EQ(s.Tile(3).Left(), a.left);
    EXPECT_EQ(s.Tile(3).Top(), a.top);
    EXPECT_EQ(s.form.StepX[3], a.step_x);
    EXPECT_EQ(s.form.StepY[3], a.step_y);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, Tick,
    ::testing::Values(
        TickCase{"RightEdgeReverses", W - TW, 3000, 15, 15, 0,
                 {{W - TW + 15, 3015, -15, 15}, {W - TW, 3030, -15, 15}, {W - TW - 15, 3045, -15, 15}}},
        TickCase{"TopEdgeBacktoZeroAfterTwo", 3000, 0, 15, -15, 0,
                 {{3015, -15, 15, 15}, {3030, 0, 15, 15}, {3045, 15, 15, 15}}},
        TickCase{"EqualToRightEdgeDoesNotReverse", W - TW - 15, 3000, 15, 15, 0,
                 {{W - TW, 3015, 15, 15}, {W - TW + 15, 3030, -15, 15}, {W - TW, 3045, -15, 15}}},
        TickCase{"EqualToBottomEdgeDoesNotReverse", 3000, H - TH - 15, 15, 15, 0,
                 {{3015, H - TH, 15, 15}, {3030, H - TH + 15, 15, -15}, {3045, H - TH, 15, -15}}},
        TickCase{"LeftEdgeBackToZero", 0, 3000, -15, 15, 0,
                 {{-15, 3015, 15, 15}, {0, 3030, 15, 15}, {15, 3045, 15, 15}}},
        // The screen shrinks to 400 x 400 pixels: a tile far beyond the new
        // edges reverses at every tick and trembles in place.
        TickCase{"ShrunkenScreenTrembles", 10000, 9000, 15, 15, 400,
                 {{10015, 9015, -15, -15}, {10000, 9000, 15, 15}, {10015, 9015, -15, -15}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Over a long run every tile stays within one step of the screen.
TEST(Tick, LongRunKeepsEveryTileWithinOneStepOfTheScreen) {
  Saver s("/S", 1000, 700);
  ASSERT_FALSE(s.Start());
  const float w = s.tk.ScreenWidth(), h = s.tk.ScreenHeight();
  for (int tick = 0; tick < 5000; ++tick) {
    s.form.Timer1_Timer();
    for (int i = 0; i < kTileCount; ++i) {
      const PictureBox& t = s.Tile(i);
      ASSERT_GE(t.Left(), -kTileStep) << "tile " << i << " tick " << tick;
      ASSERT_LE(t.Left(), w - s.form.TileWidth + kTileStep) << "tile " << i << " tick " << tick;
      ASSERT_GE(t.Top(), -kTileStep) << "tile " << i << " tick " << tick;
      ASSERT_LE(t.Top(), h - s.form.TileHeight + kTileStep) << "tile " << i << " tick " << tick;
    }
  }
}

// The loop ticks once per frame: in its first second at 60 Hz, 60 ticks,
// each inside one lock that it releases, each drawn as one frame after
// the first one the form showed with.
TEST(Tick, RunsOncePerFrameInsideALock) {
  Saver s("/S");
  ASSERT_FALSE(s.Start());
  EXPECT_EQ(s.tk.frames, 1);
  EXPECT_FALSE(s.RunUntilMs(1000.5));
  EXPECT_EQ(s.tk.locks, 60);
  EXPECT_EQ(s.tk.nested_locks, 0);
  EXPECT_EQ(s.tk.frames, 61);
  EXPECT_FALSE(s.tk.Locked());
  // Every tile has moved 60 steps, or bounced on the way.
  EXPECT_EQ(s.Tile(0).Left(), 60 * 15);
  EXPECT_EQ(s.Tile(0).Top(), 60 * 15);
}

// Input that arrives in the middle of a tick is handled at the next yield:
// the saver ends there, and the rest of the tick is not done.
TEST(Tick, InputInTheMiddleOfATickEndsItThere) {
  Saver s("/S");
  ASSERT_FALSE(s.Start());
  EXPECT_FALSE(s.RunUntilMs(1500));  // armed
  const float before = s.Tile(47).Left();
  s.tk.on_pump = [&] {
    if (s.tk.Locked() && s.form.TileIndex == 20) s.tk.At(s.tk.Now(), {InputEvent::Kind::Key, 9});
  };
  ASSERT_TRUE(s.RunUntilMs(2000).has_value());
  EXPECT_EQ(s.form.TileIndex, 20);
  EXPECT_TRUE(s.tk.Locked());  // never unlocked: the process ended inside the tick
  EXPECT_EQ(s.tk.CursorCount(), 0);
  EXPECT_EQ(s.Tile(47).Left(), before) << "tile 47 moved in the ended tick";
}

// A tick that runs long is not re-entered from its own yields, and is
// followed by one tick at the next frame, not by a burst of catch-up ticks.
// Timer2 may still fire inside the tick's yield.
TEST(Tick, ALongTickIsNeitherNestedNorCaughtUp) {
  Saver s("/S");
  ASSERT_FALSE(s.Start());
  EXPECT_FALSE(s.RunUntilMs(990));
  const int locks = s.tk.locks;
  bool stalled = false;
  s.tk.on_pump = [&] {
    if (s.tk.Locked() && s.form.TileIndex == 5 && !stalled) {
      stalled = true;
      s.tk.Advance(100 * kMillisecond);  // six frames' worth of work
    }
  };
  EXPECT_FALSE(s.RunUntilMs(1110));
  EXPECT_TRUE(stalled);
  EXPECT_EQ(s.tk.nested_locks, 0);
  EXPECT_TRUE(s.form.Window().Enabled()) << "Timer2 did not fire during the long tick";
  // The tick due at 1000 ms ended at 1100 ms; the next one is due at the
  // next frame of the grid, 1116.7 ms.
  EXPECT_EQ(s.tk.locks - locks, 1);
  EXPECT_FALSE(s.RunUntilMs(1120));
  EXPECT_EQ(s.tk.locks - locks, 2);
}

TEST(Timer, DeadlinesStayOnTheirGridAndSkipMissedFrames) {
  HeadlessToolkit tk;
  int ticks = 0;
  Timer t(tk, 1, true, [&] { ++ticks; });
  const Nanos period = Timer::kShortestPeriod;
  EXPECT_EQ(t.Period(), period);
  EXPECT_EQ(t.Deadline(), period);
  tk.Advance(period + period / 3);  // a little late: the grid holds
  t.Fire();
  EXPECT_EQ(t.Deadline(), 2 * period);
  tk.Advance(4 * period);  // three frames missed: skip them
  t.Fire();
  EXPECT_EQ(t.Deadline(), 6 * period);
  EXPECT_EQ(ticks, 2);
  Timer slow(tk, 1000, true, [] {});
  EXPECT_EQ(slow.Period(), kSecond);
}

// A timer that went is out of the toolkit's hands: it never ticks again.
TEST(Timer, OneThatWentNeverTicks) {
  HeadlessToolkit tk;
  int ticks = 0;
  { Timer gone(tk, 1, true, [&] { ++ticks; }); }
  int kept_ticks = 0;
  Timer kept(tk, 1, true, [&] { ++kept_ticks; });
  tk.Advance(kSecond);
  tk.DoEvents();
  EXPECT_EQ(kept_ticks, 1);
  EXPECT_EQ(ticks, 0);
}

}  // namespace
}  // namespace tb::test
