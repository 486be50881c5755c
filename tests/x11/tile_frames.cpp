/*
 * Replays the tiles' motion from tick 0 and checks screen contents against it, first as
 * rectangles, then pixel by pixel. Positions stay in twips until the end, so rounding never builds
 * up. A tile keeps its index throughout, and higher indexes lie on top.
 */
#include "tile_frames.h"

#include <cmath>

namespace tb::xtest {

std::vector<Rect> TileRects(Display* d, Window saver) {
  std::vector<Rect> out;
  for (Window w : MappedChildren(d, saver)) {
    const Geometry g = GetGeometry(d, w);
    out.push_back({g.x, g.y, g.w, g.h});
  }
  return out;
}

std::vector<Rect> TilesAfter(int w, int h, int ticks) {
  constexpr double tpp = 15;
  const int W = w * 15, H = h * 15;
  // Whole twips: width 803 gives 12045 / 8 = 1505, leaving 5 twips right of the last column.
  const int tw = W / 8, th = H / 6;
  const auto px = [&](double twips) { return static_cast<int>(std::lround(twips / tpp)); };
  std::vector<Rect> out;
  for (int i = 0; i < 48; ++i) {
    const int c = i % 8, r = i / 8;
    double x = c * tw, y = r * th;
    int step_x = (r + c) % 2 == 0 ? 15 : -15, step_y = step_x;
    for (int t = 0; t < ticks; ++t) {
      x += step_x;
      y += step_y;
      // Tested after the move, so a tile starting at 0 and heading left reaches -15, pixel -1,
      // before it turns.
      if (x > W - tw || x < 0) step_x = -step_x;
      if (y > H - th || y < 0) step_y = -step_y;
    }
    out.push_back({px(x), px(y), px(tw), px(th)});
  }
  return out;
}

int MatchingTick(const std::vector<Rect>& tiles, int w, int h, int max_ticks) {
  for (int t = 0; t <= max_ticks; ++t)
    if (TilesAfter(w, h, t) == tiles) return t;
  return -1;
}

int FrameMismatches(const Capture& frame, const std::vector<Rect>& tiles,
                    const std::vector<Rect>& homes) {
  int bad = 0;
  for (int y = 0; y < frame.Height(); ++y) {
    for (int x = 0; x < frame.Width(); ++x) {
      unsigned expected = 0;
      // Topmost first: the first tile containing the pixel decides it.
      for (int k = static_cast<int>(tiles.size()) - 1; k >= 0; --k) {
        const Rect& t = tiles[static_cast<std::size_t>(k)];
        if (x < t.x || y < t.y || x >= t.x + t.w || y >= t.y + t.h) continue;
        const bool border = x == t.x || y == t.y || x == t.x + t.w - 1 || y == t.y + t.h - 1;
        const Rect& home = homes[static_cast<std::size_t>(k)];
        // The border takes one pixel, so t.x + 1 shows home.x.
        if (!border) expected = PatternColor(home.x + x - t.x - 1, home.y + y - t.y - 1);
        break;
      }
      if (frame.Pixel(x, y) != expected) ++bad;
    }
  }
  return bad;
}

}  // namespace tb::xtest
