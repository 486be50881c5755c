// The snapshot and the tile grid on a real X server.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include "print_by_name.h"
#include <cstdlib>
#include <memory>

#include "tile_frames.h"
#include "xvfb_support.h"

namespace tb::xtest {

using namespace tb::testsupport;
using namespace tb::xsupport;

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
  ASSERT_NE(WaitForSaverShown(x.Dpy(), Patience()), None);
  // Wait for a frame with all 48 tiles, shown whole. (The bare screen
  // would show them all one pixel up and left of their places: the first
  // tile at -1, -1. Wine puts a window's first frames on the X server in
  // parts, which a busy machine lets a capture see; whether every frame
  // is whole is the tick tests' to judge.)
  std::unique_ptr<Capture> frame;
  std::vector<Rect> tiles;
  const bool all_shown = WaitUntil(
      [&] {
        frame = std::make_unique<Capture>(ReadWindow(x.Dpy(), x.Root(), 0, 0, w, h));
        tiles = TilesInFrame(*frame);
        for (const Rect& t : tiles)
          if (!t.Found()) return false;
        return tiles[0].x >= 0 && FrameMismatches(*frame, tiles) == 0;
      },
      Patience());
  EXPECT_TRUE(all_shown) << "no whole frame with all 48 tiles";
  for (std::size_t k = 0; k < tiles.size(); ++k) ASSERT_TRUE(tiles[k].Found()) << "tile " << k;
  EXPECT_EQ(FrameMismatches(*frame, tiles), 0);
  EXPECT_GE(MatchingTick(tiles, w, h, 400), 0) << "tiles are not where any tick puts them";
  if (HasFailure()) SaveScreen(x.Dpy(), ::testing::TempDir() + "/tile_grid_" + GetParam().name + ".ppm");
}

INSTANTIATE_TEST_SUITE_P(Screens, TileGridOnXvfb,
                         ::testing::Values(ScreenCase{"Vga", 640, 480},
                                           ScreenCase{"Uneven", 803, 605},
                                           ScreenCase{"WiderThan32767Twips", 2400, 600}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tb::xtest
