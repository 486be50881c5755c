// gtest before Xlib, whose None would shadow gtest's own.
#include <gtest/gtest.h>
// clang-format off
#include "output_ticks.h"
// clang-format on

namespace tb::wltest {

using xtest::FrameMismatches;
using xtest::MatchingTick;
using xtest::Rect;
using xtest::TilesAfter;
using xtest::TilesInFrame;

// Pastes the output's grab into an otherwise black frame of the whole layout, because ticks are
// matched in layout coordinates.
int TickShownOn(const Compositor& c, int index, Rect check) {
  const auto grab = c.Grab(index);
  if (!grab) return -1;
  const OutputSpec& o = c.Outputs()[static_cast<std::size_t>(index)];
  const Rect part{o.x, o.y, o.w, o.h};
  const int w = c.LayoutWidth(), h = c.LayoutHeight();
  // The copy below reads one grabbed pixel per layout pixel, so a grab of any other size gives -1.
  if (grab->Width() != part.w || grab->Height() != part.h) return -1;
  if (!check.Found()) check = part;
  std::vector<unsigned> pixels(static_cast<std::size_t>(w) * h, 0);
  // With two 640-wide outputs side by side, pixel (5, 2) of the second lands at 2 * 1280 + 640 + 5
  // = 3205.
  for (int y = 0; y < part.h; ++y)
    for (int x = 0; x < part.w; ++x)
      pixels[static_cast<std::size_t>(part.y + y) * w + part.x + x] = grab->Pixel(x, y);
  const Capture frame(w, h, std::move(pixels));
  const int tick = MatchingTick(TilesInFrame(frame), w, h, 3000, /*min_found=*/12);
  // Only `check` is compared, since the other outputs' areas were left black here whatever they
  // show.
  if (tick < 0 || FrameMismatches(frame, TilesAfter(w, h, tick), check) != 0) return -1;
  return tick;
}

void ExpectSharpTilesAtScale2(const Compositor& c) {
  auto saver = StartSaver(c, {"/S"});
  ASSERT_TRUE(xtest::WaitUntil([&c] { return CoverShows(c, 0); }, xtest::Patience(), 10ms));
  const auto grab = c.Grab(0);
  ASSERT_TRUE(grab.has_value());
  const OutputSpec& o = c.Outputs()[0];
  ASSERT_EQ(grab->Width(), o.w * o.scale);
  int pairs = 0, next = 0;
  for (int y = 0; y < grab->Height(); ++y) {
    for (int x = 0; x + 1 < grab->Width(); ++x) {
      const unsigned left = grab->Pixel(x, y), right = grab->Pixel(x + 1, y);
      if (left == 0 || right == 0) continue;
      int px = 0, py = 0;
      xtest::PatternPosition(left, px, py);
      ++pairs;
      if (right == xtest::PatternColor(px + 1, py)) ++next;
    }
  }
  ASSERT_GT(pairs, grab->Width() * grab->Height() / 2);
  // Pixels doubled two by two would repeat the same desktop pixel in about half the pairs, far
  // below 95%.
  EXPECT_GT(next, pairs * 95 / 100) << next << " of " << pairs;
}

}  // namespace tb::wltest
