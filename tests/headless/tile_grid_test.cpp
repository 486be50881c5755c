#include <tuple>

#include "print_by_name.h"
#include "saver_fixture.h"

namespace tb::test {
namespace {

using tb::testing_support::PrintTo;

struct GridCase {
  const char* name;
  int width, height;  // in pixels
  float tpp;          // twips per pixel
  std::int32_t tile_width, tile_height;
};

class TileGrid : public ::testing::TestWithParam<GridCase> {};

// Tile i stands in column i mod 8 and row i div 8, at (c * TileWidth,
// r * TileHeight), and shows the piece of the snapshot at the same place.
TEST_P(TileGrid, LaysEightBySixTilesEachShowingThePieceUnderIt) {
  const GridCase& g = GetParam();
  Saver s("/S", g.width, g.height, g.tpp);
  ASSERT_FALSE(s.Start());
  EXPECT_EQ(s.form.TileWidth, g.tile_width);
  EXPECT_EQ(s.form.TileHeight, g.tile_height);
  EXPECT_EQ(s.tk.FormImageId(), 0) << "the form's image was not cleared";
  constexpr int snapshot = 1;  // the first picture taken: the screen copy
  for (int i = 0; i < kTileCount; ++i) {
    const int c = i % kTileColumns, r = i / kTileColumns;
    const float x = static_cast<float>(c * g.tile_width), y = static_cast<float>(r * g.tile_height);
    const float w = static_cast<float>(g.tile_width), h = static_cast<float>(g.tile_height);
    EXPECT_EQ(s.Tile(i).Left(), x) << i;
    EXPECT_EQ(s.Tile(i).Top(), y) << i;
    EXPECT_EQ(s.Tile(i).Width(), w) << i;
    EXPECT_EQ(s.Tile(i).Height(), h) << i;
    EXPECT_EQ(s.Tile(i).BorderStyle(), 1);
    EXPECT_TRUE(s.Tile(i).AutoRedraw());
    EXPECT_FALSE(s.Tile(i).Settings().enabled);
    // The piece under the tile, in pixels, one to one inside its border.
    const auto px = [&](std::int32_t twips) { return TwipsToPixels(static_cast<float>(twips), g.tpp); };
    const auto& copies = s.TileImage(i).Copies();
    ASSERT_EQ(copies.size(), 1u) << i;
    EXPECT_EQ(copies[0].source_id, snapshot);
    const PixelCopy& p = copies[0].c;
    EXPECT_EQ(p.sx, px(c * g.tile_width)) << i;
    EXPECT_EQ(p.sy, px(r * g.tile_height)) << i;
    EXPECT_EQ(p.dx, 1);
    EXPECT_EQ(p.dy, 1);
    EXPECT_EQ(p.w, px(g.tile_width) - 2);
    EXPECT_EQ(p.h, px(g.tile_height) - 2);
    // A checkerboard of first steps: down-right where r + c is even.
    const std::int16_t step = (r + c) % 2 == 0 ? kTileStep : -kTileStep;
    EXPECT_EQ(s.form.StepX[i], step) << i;
    EXPECT_EQ(s.form.StepY[i], step) << i;
  }
  // The tiles cover all but a strip of fewer than 8 twips on the right and
  // fewer than 6 at the bottom.
  const double W = s.tk.ScreenWidth(), H = s.tk.ScreenHeight();
  EXPECT_LT(W - 8.0 * g.tile_width, 8);
  EXPECT_LT(H - 6.0 * g.tile_height, 6);
  // Picture2 holds the snapshot of the whole screen.
  EXPECT_EQ(s.form.Picture2->Width(), s.tk.ScreenWidth());
  EXPECT_EQ(s.form.Picture2->Height(), s.tk.ScreenHeight());
  EXPECT_FALSE(s.form.Picture2->Visible());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TileGrid,
    ::testing::Values(GridCase{"Xga", 1024, 768, 15, 1920, 1920},
                      GridCase{"Sxga", 1280, 1024, 15, 2400, 2560},
                      GridCase{"OneTwipWider", 15361, 11520, 1, 1920, 1920},
                      GridCase{"FullHd", 1920, 1080, 15, 3600, 2700},
                      GridCase{"Qhd", 2560, 1440, 15, 4800, 3600},
                      GridCase{"EightK", 7680, 4320, 15, 14400, 10800},
                      GridCase{"ThreeMonitors", 11520, 2160, 15, 21600, 5400},
                      GridCase{"LargestXScreen", 32767, 32767, 15, 61438, 81917},
                      GridCase{"HighDpi", 3840, 2160, 7.5f, 3600, 2700}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TileGrid, EndsOfTheFirstRowsFollowTheCheckerboard) {
  Saver s("/S");
  ASSERT_FALSE(s.Start());
  EXPECT_EQ(s.form.StepX[7], -kTileStep);
  EXPECT_EQ(s.form.StepX[8], -kTileStep);
  EXPECT_EQ(s.form.StepX[9], kTileStep);
}

// Screens of a few pixels give tiles of a twip or none at all: nothing
// divides by the tile size, and the saver starts and ticks as usual.
TEST(TileGrid, TinyScreensDoNotBreak) {
  for (auto [w, h, tpp, tile_w, tile_h] : {std::tuple{1, 1, 15.0f, 1, 2}, std::tuple{3, 2, 1.0f, 0, 0}}) {
    Saver s("/S", w, h, tpp);
    ASSERT_FALSE(s.Start());
    EXPECT_EQ(s.form.TileWidth, tile_w);
    EXPECT_EQ(s.form.TileHeight, tile_h);
    EXPECT_FALSE(s.RunUntilMs(2000));
  }
}

}  // namespace
}  // namespace tb::test
