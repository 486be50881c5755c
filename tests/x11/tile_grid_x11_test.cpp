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
  // Under Wine a tick reaches the screen in pieces, and at sizes whose
  // tiles are not a whole number of pixels this test does not catch a whole
  // frame in time (one saved by hand checks exact); it runs there at the
  // other sizes.
  if (UnderWine() && (w * 15 % 120 != 0 || h * 15 % 90 != 0))
    GTEST_SKIP() << "no whole frame caught in time under Wine at this size";
  Xvfb x(w, h);
  PaintRootPattern(x.Dpy());
  auto saver = StartSaver(x, {"/S"});
  ASSERT_NE(WaitForSaverShown(x.Dpy(), Slack(2000ms)), None);
  // Under Wine the window may show before every tile is painted: wait for
  // a frame with all 48. (The bare screen would show them all one pixel up
  // and left of their places: the first tile at -1, -1.)
  std::unique_ptr<Capture> frame;
  std::vector<Rect> tiles;
  WaitUntil(
      [&] {
        frame = std::make_unique<Capture>(x.Dpy(), x.Root(), 0, 0, w, h);
        tiles = TilesInFrame(*frame);
        for (const Rect& t : tiles)
          if (!t.Found()) return false;
        return tiles[0].x >= 0;
      },
      Slack(500ms));
  for (std::size_t k = 0; k < tiles.size(); ++k) ASSERT_TRUE(tiles[k].Found()) << "tile " << k;
  if (UnderWine()) {
    // Wine copies the window to the screen in pieces, so a read-back may
    // catch strips that moving tiles uncover before they are repainted:
    // check what the tiles show, and that each is near its place.
    const std::vector<Rect> homes = TilesAfter(w, h, 0);
    for (std::size_t k = 0; k < tiles.size(); ++k) {
      EXPECT_LE(std::abs(tiles[k].x - homes[k].x), 120) << "tile " << k;
      EXPECT_LE(std::abs(tiles[k].y - homes[k].y), 120) << "tile " << k;
    }
    EXPECT_LT(PieceMismatches(*frame, tiles), w * h / 50);
  } else {
    EXPECT_EQ(FrameMismatches(*frame, tiles), 0);
    EXPECT_GE(MatchingTick(tiles, w, h, 400), 0) << "tiles are not where any tick puts them";
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, TileGridOnXvfb,
                         ::testing::Values(ScreenCase{"Vga", 640, 480},
                                           ScreenCase{"Uneven", 803, 605},
                                           ScreenCase{"WiderThan32767Twips", 2400, 600}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tb::xtest
