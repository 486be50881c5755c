// The snapshot and the tile grid on a real X server.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include "print_by_name.h"
#include "tile_frames.h"
#include "xvfb_support.h"

namespace tb::xtest {
namespace {

using tb::testing_support::PrintTo;

struct ScreenCase {
  const char* name;
  int w, h;
};

class TileGridOnXvfb : public ::testing::TestWithParam<ScreenCase> {};

// With a known pattern on the root, every tile shows, inside its border,
// the piece of the screen that lay under it, at the right place, and the
// rest of the window is black.
TEST_P(TileGridOnXvfb, ShowsTheScreenCutIntoTiles) {
  const int w = GetParam().w, h = GetParam().h;
  Xvfb x(w, h);
  PaintRootPattern(x.Dpy());
  auto saver = StartSaver(x, {"/S"});
  Window win = None;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto ws = SaverWindows(x.Dpy());
        win = ws.empty() ? None : ws[0];
        return win != None;
      },
      Slack(2000ms)));
  const Capture frame(x.Dpy(), x.Root(), 0, 0, w, h);
  const std::vector<Rect> tiles = TilesInFrame(frame);
  for (std::size_t k = 0; k < tiles.size(); ++k) ASSERT_TRUE(tiles[k].Found()) << "tile " << k;
  const int tick = MatchingTick(tiles, w, h, 400);
  ASSERT_GE(tick, 0) << "tiles are not where any tick puts them";
  EXPECT_EQ(FrameMismatches(frame, tiles), 0) << "after tick " << tick;
}

INSTANTIATE_TEST_SUITE_P(Screens, TileGridOnXvfb,
                         ::testing::Values(ScreenCase{"Vga", 640, 480},
                                           ScreenCase{"Uneven", 803, 605},
                                           ScreenCase{"WiderThan32767Twips", 2400, 600}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tb::xtest
