// gtest before Xlib, whose None would shadow gtest's own.
#include <gtest/gtest.h>
// clang-format off
#include "output_ticks.h"
// clang-format on

namespace tb::displaytest {

using namespace tb::testsupport;

using testsupport::FrameMismatches;
using testsupport::MatchingTick;
using testsupport::Rect;
using testsupport::TilesAfter;
using testsupport::TilesInFrame;

namespace {

// Output `index` as it shows now, in its place on a frame of the whole
// layout (black elsewhere); nullopt if it could not be read whole.
std::optional<Capture> OnLayout(const Compositor& c, int index) {
  const auto grab = c.Grab(index);
  if (!grab) return std::nullopt;
  const OutputSpec& o = c.Outputs()[static_cast<std::size_t>(index)];
  const int w = c.LayoutWidth(), h = c.LayoutHeight();
  // A grab of any other size, such as one in the device pixels of a scaled output, is refused,
  // since the copy below maps pixels one to one.
  if (grab->Width() != o.w || grab->Height() != o.h) return std::nullopt;
  std::vector<unsigned> pixels(static_cast<std::size_t>(w) * h, 0);
  // Rows are laid end to end: with a layout 1280 wide and an output at (640, 0), its pixel (5, 2)
  // lands at 2 * 1280 + 640 + 5 = 3205.
  for (int y = 0; y < o.h; ++y)
    for (int x = 0; x < o.w; ++x) pixels[static_cast<std::size_t>(o.y + y) * w + o.x + x] = grab->Pixel(x, y);
  return Capture(w, h, std::move(pixels));
}

}  // namespace

int PiecesShownOn(const Compositor& c, int index) {
  const auto frame = OnLayout(c, index);
  // An output that can't be read counts as showing no pieces, so 0 does not prove blank tiles.
  if (!frame) return 0;
  int found = 0;
  for (const Rect& tile : TilesInFrame(*frame)) found += tile.Found() ? 1 : 0;
  return found;
}

int TickShownOn(const Compositor& c, int index, Rect check) {
  const auto shown = OnLayout(c, index);
  if (!shown) return -1;
  const Capture& frame = *shown;
  const OutputSpec& o = c.Outputs()[static_cast<std::size_t>(index)];
  const int w = c.LayoutWidth(), h = c.LayoutHeight();
  // The default stays within this output, because the frame is black elsewhere and tiles due there
  // would count as mismatches.
  if (!check.Found()) check = {o.x, o.y, o.w, o.h};
  const int tick = MatchingTick(TilesInFrame(frame), w, h, 3000, /*min_found=*/12);
  // The tile positions only propose a tick; a single differing pixel inside `check` rejects it.
  if (tick < 0 || FrameMismatches(frame, TilesAfter(w, h, tick), check) != 0) return -1;
  return tick;
}

void ExpectSharpTilesAtScale2(const Compositor& c) {
  auto saver = StartSaver(c, {"/S"});
  ASSERT_TRUE(WaitUntil([&c] { return CoverShows(c, 0); }, Patience(), 10ms));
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
      PatternPosition(left, px, py);
      ++pairs;
      // Where each desktop pixel is doubled, every second pair holds the same colour twice, so
      // only about half the pairs would count here.
      if (right == PatternColor(px + 1, py)) ++next;
    }
  }
  // Without enough pairs, a mostly black grab could pass the ratio below on a handful of pixels.
  ASSERT_GT(pairs, grab->Width() * grab->Height() / 2);
  EXPECT_GT(next, pairs * 95 / 100) << next << " of " << pairs;
}

}  // namespace tb::displaytest
