#include "tile_frames.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace tb::testsupport {

namespace {

// The fewest pixels by which a tile is found.
constexpr int kMinVotes = 48;

// The 48 tiles of a screen of w x h pixels at 15 twips each, tick by tick.
class TileRun {
 public:
  TileRun(int w, int h) : W_(w * 15), H_(h * 15), tw_(W_ / 8), th_(H_ / 6) {
    for (int i = 0; i < 48; ++i) {
      const int c = i % 8, r = i / 8;
      x_[i] = c * tw_;
      y_[i] = r * th_;
      step_x_[i] = step_y_[i] = (r + c) % 2 == 0 ? 15 : -15;
    }
  }
  void Tick() {
    for (int i = 0; i < 48; ++i) {
      x_[i] += step_x_[i];
      y_[i] += step_y_[i];
      if (x_[i] > W_ - tw_ || x_[i] < 0) step_x_[i] = -step_x_[i];
      if (y_[i] > H_ - th_ || y_[i] < 0) step_y_[i] = -step_y_[i];
    }
  }
  std::vector<Rect> Tiles() const {
    const auto px = [](double twips) { return static_cast<int>(std::lround(twips / 15)); };
    std::vector<Rect> out;
    for (int i = 0; i < 48; ++i) out.push_back({px(x_[i]), px(y_[i]), px(tw_), px(th_)});
    return out;
  }

 private:
  int W_, H_, tw_, th_;
  double x_[48], y_[48];
  int step_x_[48], step_y_[48];
};

}  // namespace

std::vector<Rect> TilesAfter(int w, int h, int ticks) {
  TileRun run(w, h);
  for (int t = 0; t < ticks; ++t) run.Tick();
  return run.Tiles();
}

// Every pixel of a piece names the screen position it was copied from,
// and so its tile and where that tile stands: the piece starts inside the
// tile's one-pixel border. A tile stands where most of its piece's visible
// pixels put it (stray copies, as from a half-done repaint, are outvoted).
// Black pixels (borders, the window, the pattern's own corner) say nothing,
// and a few pixels that happen to look like a piece (a cursor drawn into
// the screen's picture) do not make a tile.
std::vector<Rect> TilesInFrame(const Capture& frame) {
  const int w = frame.Width(), h = frame.Height();
  const std::vector<Rect> homes = TilesAfter(w, h, 0);
  // Which column and row of pieces a source position falls in, if any.
  std::vector<int> column(static_cast<std::size_t>(w), -1), row(static_cast<std::size_t>(h), -1);
  for (int c = 0; c < 8; ++c)
    for (int x = homes[c].x; x < homes[c].x + homes[c].w - 2 && x < w; ++x) column[x] = c;
  for (int r = 0; r < 6; ++r)
    for (int y = homes[r * 8].y; y < homes[r * 8].y + homes[r * 8].h - 2 && y < h; ++y) row[y] = r;
  std::vector<std::map<std::pair<int, int>, int>> votes(homes.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned color = frame.Pixel(x, y);
      if (color == 0) continue;
      int sx = 0, sy = 0;
      PatternPosition(color, sx, sy);
      if (sx >= w || sy >= h || column[sx] < 0 || row[sy] < 0) continue;
      const auto k = static_cast<std::size_t>(row[sy] * 8 + column[sx]);
      ++votes[k][{x - (sx - homes[k].x) - 1, y - (sy - homes[k].y) - 1}];
    }
  }
  std::vector<Rect> out(homes.size());
  for (std::size_t k = 0; k < homes.size(); ++k) {
    int best = kMinVotes - 1;
    for (const auto& [place, count] : votes[k]) {
      if (count <= best) continue;
      best = count;
      out[k] = {place.first, place.second, homes[k].w, homes[k].h};
    }
  }
  return out;
}

int MatchingTick(const std::vector<Rect>& tiles, int w, int h, int max_ticks, int min_found) {
  int found = 0;
  for (const Rect& t : tiles) found += t.Found() ? 1 : 0;
  if (found < min_found) return -1;
  TileRun run(w, h);
  for (int t = 0; t <= max_ticks; ++t, run.Tick()) {
    const std::vector<Rect> expected = run.Tiles();
    bool all = true;
    for (std::size_t k = 0; k < tiles.size() && all; ++k)
      all = !tiles[k].Found() || tiles[k] == expected[k];
    if (all) return t;
  }
  return -1;
}

int FirstTickWhere(int w, int h, int max_ticks, const std::function<bool(const std::vector<Rect>&)>& fits) {
  TileRun run(w, h);
  for (int t = 0; t <= max_ticks; ++t, run.Tick())
    if (fits(run.Tiles())) return t;
  return -1;
}

unsigned TilesShowAt(const std::vector<Rect>& tiles, const std::vector<Rect>& homes, int density, int x, int y,
                     const std::function<unsigned(int, int)>& desktop) {
  const int lx = x / density, ly = y / density;
  for (int k = static_cast<int>(tiles.size()) - 1; k >= 0; --k) {
    const Rect& t = tiles[static_cast<std::size_t>(k)];
    if (lx < t.x || ly < t.y || lx >= t.x + t.w || ly >= t.y + t.h) continue;
    if (lx == t.x || ly == t.y || lx == t.x + t.w - 1 || ly == t.y + t.h - 1) return 0;  // its border
    const Rect& home = homes[static_cast<std::size_t>(k)];
    return desktop(density * (home.x - t.x - 1) + x, density * (home.y - t.y - 1) + y);
  }
  return 0;
}

int PieceMismatches(const Capture& frame, const std::vector<Rect>& tiles) {
  const std::vector<Rect> homes = TilesAfter(frame.Width(), frame.Height(), 0);
  const auto covers = [](const Rect& t, int x, int y) {
    return x >= t.x && y >= t.y && x < t.x + t.w && y < t.y + t.h;
  };
  int bad = 0;
  for (std::size_t k = 0; k < tiles.size(); ++k) {
    const Rect& t = tiles[k];
    for (int y = std::max(0, t.y + 1); y < std::min(frame.Height(), t.y + t.h - 1); ++y) {
      for (int x = std::max(0, t.x + 1); x < std::min(frame.Width(), t.x + t.w - 1); ++x) {
        bool hidden = false;
        for (std::size_t other = 0; other < tiles.size() && !hidden; ++other)
          hidden = other != k && covers(tiles[other], x, y);
        if (!hidden && frame.Pixel(x, y) != PatternColor(homes[k].x + x - t.x - 1, homes[k].y + y - t.y - 1))
          ++bad;
      }
    }
  }
  return bad;
}

int FrameMismatches(const Capture& frame, const std::vector<Rect>& tiles, Rect part) {
  const std::vector<Rect> homes = TilesAfter(frame.Width(), frame.Height(), 0);
  if (!part.Found()) part = {0, 0, frame.Width(), frame.Height()};
  int bad = 0;
  for (int y = part.y; y < part.y + part.h; ++y) {
    for (int x = part.x; x < part.x + part.w; ++x) {
      unsigned expected = 0;
      for (int k = static_cast<int>(tiles.size()) - 1; k >= 0; --k) {
        const Rect& t = tiles[static_cast<std::size_t>(k)];
        if (x < t.x || y < t.y || x >= t.x + t.w || y >= t.y + t.h) continue;
        const bool border = x == t.x || y == t.y || x == t.x + t.w - 1 || y == t.y + t.h - 1;
        const Rect& home = homes[static_cast<std::size_t>(k)];
        if (!border) expected = PatternColor(home.x + x - t.x - 1, home.y + y - t.y - 1);
        break;
      }
      if (frame.Pixel(x, y) != expected) ++bad;
    }
  }
  return bad;
}

}  // namespace tb::testsupport
