#include "output_ticks.h"

namespace tb::wltest {

using xtest::FrameMismatches;
using xtest::MatchingTick;
using xtest::Rect;
using xtest::TilesAfter;
using xtest::TilesInFrame;

int TickShownOn(const Compositor& c, int index, Rect check) {
  const auto grab = c.Grab(index);
  if (!grab) return -1;
  const OutputSpec& o = c.Outputs()[static_cast<std::size_t>(index)];
  const Rect part{o.x, o.y, o.w, o.h};
  const int w = c.LayoutWidth(), h = c.LayoutHeight();
  if (grab->Width() != part.w || grab->Height() != part.h) return -1;
  if (!check.Found()) check = part;
  std::vector<unsigned> pixels(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < part.h; ++y)
    for (int x = 0; x < part.w; ++x)
      pixels[static_cast<std::size_t>(part.y + y) * w + part.x + x] = grab->Pixel(x, y);
  const Capture frame(w, h, std::move(pixels));
  const int tick = MatchingTick(TilesInFrame(frame), w, h, 3000, /*min_found=*/12);
  if (tick < 0 || FrameMismatches(frame, TilesAfter(w, h, tick), check) != 0) return -1;
  return tick;
}

Sharpness MeasureSharpness(const Capture& grab) {
  Sharpness s;
  for (int y = 0; y < grab.Height(); ++y) {
    for (int x = 0; x + 1 < grab.Width(); ++x) {
      const unsigned left = grab.Pixel(x, y), right = grab.Pixel(x + 1, y);
      if (left == 0 || right == 0) continue;
      int px = 0, py = 0;
      xtest::PatternPosition(left, px, py);
      ++s.pairs;
      if (right == xtest::PatternColor(px + 1, py)) ++s.next;
    }
  }
  return s;
}

}  // namespace tb::wltest
