// The animation on a real X server.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#include <chrono>
#include <memory>
#include <thread>

#include "print_by_name.h"
#include "tile_frames.h"
#include "xvfb_support.h"

namespace tb::xtest {
namespace {

using tb::testing_support::PrintTo;

constexpr int kW = 640, kH = 480;

class TickOnXvfb : public ::testing::Test {
 protected:
  TickOnXvfb() : x(kW, kH) {
    PaintRootPattern(x.Dpy());
    saver = StartSaver(x, {"/S"});
    win = WaitForSaverShown(x.Dpy(), Patience());
  }
  Xvfb x;
  std::unique_ptr<Process> saver;
  Window win = None;
};

// Seen at any instant, the screen shows the tiles where some whole number
// of ticks puts them (never some moved and others not), one pixel a tick
// along their diagonals, at about 60 ticks a second, each tile with its
// piece in its border and black where no tile lies.
TEST_F(TickOnXvfb, TilesDriftOneTickAtATimeAndNeverShowAPartialTick) {
  ASSERT_NE(win, None);
  const auto start = std::chrono::steady_clock::now();
  int first = -1, last = -1;
  for (int sample = 0; sample < 40; ++sample) {
    const Capture frame(x.Dpy(), x.Root(), 0, 0, kW, kH);
    // Under Wine the platform's timer ticks up to 100 times a second.
    const int tick = MatchingTick(TilesInFrame(frame), kW, kH, 3000);
    ASSERT_GE(tick, 0) << "sample " << sample << " shows a partly done tick";
    ASSERT_GE(tick, last) << "tiles went back in time";
    ASSERT_EQ(FrameMismatches(frame, TilesAfter(kW, kH, tick)), 0) << "sample " << sample;
    if (first < 0) first = tick;
    last = tick;
    std::this_thread::sleep_for(std::chrono::milliseconds(7 + sample % 11));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double rate = (last - first) / seconds;
  // Loose bounds: the exact rate is measured by the benchmark, not here.
  // The Windows build's timer is the platform's, which ticks at most every
  // 10 ms.
  EXPECT_GT(rate, 30) << last - first << " ticks in " << seconds << " s";
  EXPECT_LT(rate, UnderWine() ? 110 : 65) << last - first << " ticks in " << seconds << " s";
}

// A window that appears over the saver and goes leaves nothing behind:
// what it covered is repainted at once, the black as well as the tiles.
TEST_F(TickOnXvfb, AWindowThatComesAndGoesLeavesNoTrace) {
  ASSERT_NE(win, None);
  Display* d = x.Dpy();
  std::this_thread::sleep_for(300ms);  // the tiles have left black behind them
  ShowWindowAWhile(d, 0, 0, kW, kH, 50ms);
  std::this_thread::sleep_for(30ms);
  const Capture frame(d, x.Root(), 0, 0, kW, kH);
  const int tick = MatchingTick(TilesInFrame(frame), kW, kH, 3000);
  ASSERT_GE(tick, 0);
  EXPECT_EQ(FrameMismatches(frame, TilesAfter(kW, kH, tick)), 0);
}

}  // namespace
}  // namespace tb::xtest
