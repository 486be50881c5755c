// The animation on a real X server.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "print_by_name.h"
#include "program_under_test.h"
#include "test_processes.h"
#include "tile_frames.h"
#include "xvfb_support.h"

namespace tb::xtest {

using namespace tb::testsupport;
using namespace tb::xsupport;

namespace {

using tb::testing_support::PrintTo;

constexpr int kW = 640, kH = 480;

// A frame that is mostly black: the window's own pixels before anything
// was drawn there. (A frame of tiles is black only in their borders and
// between them.)
bool MostlyBlack(const Capture& frame) {
  long black = 0;
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x) black += (frame.Pixel(x, y) & 0xFFFFFF) == 0;
  return 2 * black > static_cast<long>(frame.Width()) * frame.Height();
}

// The saver running, from its first frame of tiles on (how that frame
// comes is the first-picture case's to judge).
class TickOnXvfb : public ::testing::Test {
 protected:
  TickOnXvfb() : x(kW, kH) {
    PaintRootPattern(x.Dpy());
    saver = StartSaver(x, {"/S"});
    win = WaitForSaverShown(x.Dpy(), Patience());
    if (win != None)
      WaitUntil([&] { return MatchingTick(TilesInFrame(ReadWindow(x.Dpy(), x.Root(), 0, 0, kW, kH)), kW, kH, 3000) >= 0; },
                Patience());
  }
  Xvfb x;
  std::unique_ptr<Process> saver;
  Window win = None;
};

// Seen at any instant, the screen shows the tiles where some whole number
// of ticks puts them (never some moved and others not), one pixel a tick
// along their diagonals, each tile with its piece in its border and black
// where no tile lies; and the ticks come one at a time: frames read back
// faster than the saver draws them see each tick after the one before.
TEST_F(TickOnXvfb, TilesDriftOneTickAtATimeAndNeverShowAPartialTick) {
  ASSERT_NE(win, None);
  // Read first, checked after, so that the reads come close together.
  std::vector<Capture> frames;
  for (int sample = 0; sample < 120; ++sample) {
    frames.push_back(ReadWindow(x.Dpy(), x.Root(), 0, 0, kW, kH));
    std::this_thread::sleep_for(2ms);
  }
  int last = -1, advances = 0, by_one = 0;
  for (std::size_t sample = 0; sample < frames.size(); ++sample) {
    if (sample > 0 && frames[sample].SameAs(frames[sample - 1])) continue;
    // Under Wine the platform's timer ticks up to 100 times a second.
    const int tick = MatchingTick(TilesInFrame(frames[sample]), kW, kH, 3000);
    ASSERT_GE(tick, 0) << "sample " << sample << " shows a partly done tick";
    ASSERT_GE(tick, last) << "tiles went back in time";
    ASSERT_EQ(FrameMismatches(frames[sample], TilesAfter(kW, kH, tick)), 0) << "sample " << sample;
    if (last >= 0 && tick > last) {
      ++advances;
      if (tick == last + 1) ++by_one;
    }
    last = tick;
  }
  // A read that comes late may miss a frame; most come in time.
  EXPECT_GE(advances, 4) << "the tiles hardly moved";
  EXPECT_GT(2 * by_one, advances) << by_one << " of " << advances << " steps were of one tick";
}

// From the moment its window maps, the screen shows the desktop, then
// the desktop in tiles: never a black screen before the first tiles (the
// window's own pixels, before anything was drawn in it), read as fast as
// the X server gives them.
TEST(FirstPictureOnXvfb, IsTheDesktopThenItsTilesNeverBlack) {
  Xvfb x(kW, kH);
  PaintRootPattern(x.Dpy());
  Display* watch = XOpenDisplay(x.Name().c_str());
  ASSERT_NE(watch, nullptr);
  XSelectInput(watch, DefaultRootWindow(watch), SubstructureNotifyMask);
  XSync(watch, False);
  auto saver = StartSaver(x, {"/S"});
  bool mapped = false;
  const bool came = WaitUntil(
      [&] {
        while (XPending(watch) > 0) {
          XEvent e;
          XNextEvent(watch, &e);
          XWindowAttributes a;
          mapped = mapped || (e.type == MapNotify && XGetWindowAttributes(watch, e.xmap.window, &a) != 0 &&
                              a.width >= kW && a.height >= kH);
        }
        return mapped;
      },
      Patience(), std::chrono::microseconds(200));
  ASSERT_TRUE(came) << "the saver's window never mapped";
  int black = 0, read = 0;
  bool tiled = false;
  const auto until = std::chrono::steady_clock::now() + Patience();
  while (!tiled && std::chrono::steady_clock::now() < until) {
    const Capture frame = ReadWindow(watch, DefaultRootWindow(watch), 0, 0, kW, kH);
    ++read;
    black += MostlyBlack(frame);
    tiled = MatchingTick(TilesInFrame(frame), kW, kH, 3000) >= 0;
  }
  XCloseDisplay(watch);
  ASSERT_TRUE(tiled) << "no frame of tiles came";
  EXPECT_EQ(black, 0) << black << " of the " << read << " frames read before the first tiles were black";
}

// The pace: never faster than the timer allows, and about 60 ticks a
// second when nothing holds the saver back. A slower machine holds it back
// by keeping the saver, the X server and Wine busy, and only by that: the
// floor is 30 ticks a second less the share of the time they spent on a
// CPU or waiting for one. The exact rate is the benchmark's to measure.
TEST_F(TickOnXvfb, TicksComeAtTheTimersPace) {
  ASSERT_NE(win, None);
  // Read at the two ends, checked after: the checks take time.
  const Capture first_frame = ReadWindow(x.Dpy(), x.Root(), 0, 0, kW, kH);
  const auto start = std::chrono::steady_clock::now();
  const auto busy_before = TestProcessesBusy();
  std::this_thread::sleep_for(1500ms);  // the test itself stays out of the way
  const auto busy_after = TestProcessesBusy();
  const Capture last_frame = ReadWindow(x.Dpy(), x.Root(), 0, 0, kW, kH);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int first = MatchingTick(TilesInFrame(first_frame), kW, kH, 3000);
  const int last = MatchingTick(TilesInFrame(last_frame), kW, kH, 3000);
  ASSERT_GE(first, 0);
  ASSERT_GE(last, first);
  const double rate = (last - first) / seconds;
  // The Windows build's timer is the platform's, which ticks at most every
  // 10 ms.
  EXPECT_LT(rate, Program().Windows() ? 110 : 65) << last - first << " ticks in " << seconds << " s";
  if (!busy_before || !busy_after) return;  // no guard: nothing tells how busy they were
  const double busy = std::chrono::duration<double>(*busy_after - *busy_before).count() / seconds;
  EXPECT_GE(rate, 30 * (1 - std::min(busy, 1.0)))
      << last - first << " ticks in " << seconds << " s; the saver and the servers were busy "
      << static_cast<int>(100 * busy) << " % of it";
  std::fprintf(stderr, "%.1f ticks/s, busy %.0f %%\n", rate, 100 * busy);
}

// A window that appears over the saver and goes leaves nothing behind:
// what it covered is repainted at once, the black as well as the tiles.
// (It leaves the last row free: one over the whole screen is a locker's,
// and ends the saver.)
TEST_F(TickOnXvfb, AWindowThatComesAndGoesLeavesNoTrace) {
  ASSERT_NE(win, None);
  Display* d = x.Dpy();
  std::this_thread::sleep_for(300ms);  // the tiles have left black behind them
  ShowWindowAWhile(d, 0, 0, kW, kH - 1, 50ms);
  std::this_thread::sleep_for(30ms);
  const Capture frame = ReadWindow(d, x.Root(), 0, 0, kW, kH);
  const int tick = MatchingTick(TilesInFrame(frame), kW, kH, 3000);
  ASSERT_GE(tick, 0);
  EXPECT_EQ(FrameMismatches(frame, TilesAfter(kW, kH, tick)), 0);
}

// Whether, while another client shows a window at (0, 0, w, h) for a
// while (placed by itself, or an ordinary one), the screen soon shows the
// saver's tick whole again; and whether the saver still ran then.
struct OverItResult {
  bool whole = false;
  bool running = false;
};
OverItResult ShowAnotherWindowOverIt(const Xvfb& x, Process& saver, int w, int h, bool placed_by_client) {
  std::thread other([name = x.Name(), w, h, placed_by_client] {
    Display* own = XOpenDisplay(name.c_str());
    if (own == nullptr) return;
    ShowWindowAWhile(own, 0, 0, w, h, 1500ms, placed_by_client);
    XCloseDisplay(own);
  });
  std::this_thread::sleep_for(300ms);  // the window is up
  OverItResult r;
  r.whole = WaitUntil(
      [&] {
        const Capture frame = ReadWindow(x.Dpy(), x.Root(), 0, 0, kW, kH);
        const int tick = MatchingTick(TilesInFrame(frame), kW, kH, 3000);
        return tick >= 0 && FrameMismatches(frame, TilesAfter(kW, kH, tick)) == 0;
      },
      1000ms, 20ms);
  r.running = saver.Running();
  other.join();
  return r;
}

// A window another client maps over the saver, and leaves up, goes
// beneath it: the screen soon shows the saver's tick whole again.
TEST_F(TickOnXvfb, AWindowMappedOverItGoesBeneath) {
  if (Program().Windows()) GTEST_SKIP() << "an X program's window is no Windows window that Windows' topmost order could hold down";
  ASSERT_NE(win, None);
  EXPECT_TRUE(ShowAnotherWindowOverIt(x, *saver, kW / 2, kH / 2, /*placed_by_client=*/true).whole)
      << "the window stays over the saver";
}

// An ordinary window over the whole screen (no window manager runs, so it
// gets the place it asks for) is no locker's, which places its window
// itself: the saver goes on, and the window goes beneath it.
TEST_F(TickOnXvfb, AnOrdinaryWindowOverTheWholeScreenGoesBeneath) {
  if (Program().Windows()) GTEST_SKIP() << "an X program's window is no Windows window that Windows' topmost order could hold down";
  ASSERT_NE(win, None);
  const OverItResult r = ShowAnotherWindowOverIt(x, *saver, kW, kH, /*placed_by_client=*/false);
  EXPECT_TRUE(r.running) << "the saver took an ordinary window for a locker's and ended";
  EXPECT_TRUE(r.whole) << "the window stays over the saver";
}

}  // namespace
}  // namespace tb::xtest
