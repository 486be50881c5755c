// The frame planner that the window-system backends draw with: run its
// plans against a small in-memory window and compare with the stack of
// layers it must show.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "forms/scene.h"

namespace tb {
namespace {

constexpr int kBackground = -1;
constexpr int kGarbage = -2;

// A window whose every pixel says which pixel of which layer's image (or
// the background) was last drawn there, and how often it was written in
// the last plan.
struct Window {
  int w, h;
  std::vector<int> shows, writes;
  Window(int w_, int h_) : w(w_), h(h_), shows(w_ * h_, kGarbage), writes(w_ * h_, 0) {}

  static int Code(int layer, int ix, int iy) { return layer * 1'000'000 + ix * 1000 + iy; }

  void Run(const FramePlan& plan, const std::vector<PxRect>& layers) {
    std::fill(writes.begin(), writes.end(), 0);
    // Shifts first, each as one copy within the window that reads all of
    // its source before it writes (as the X server copies overlapping areas).
    for (const FramePlan::Shift& s : plan.shifts) {
      const std::vector<int> before = shows;
      for (const PxRect& piece : s.clip)
        Fill(piece, [&](int x, int y) {
          const int sx = x - s.dx, sy = y - s.dy;
          EXPECT_TRUE(sx >= s.from.x && sy >= s.from.y && sx < s.from.x + s.from.w &&
                      sy < s.from.y + s.from.h)
              << "a shift reads outside its source";
          return before[sy * w + sx];
        });
    }
    for (const PxRect& r : plan.background) Fill(r, [](int, int) { return kBackground; });
    for (const FramePlan::Copy& c : plan.copies) {
      const PxRect& at = layers[static_cast<std::size_t>(c.layer)];
      Fill(c.dest, [&](int x, int y) {
        const int sx = c.src_x + x - c.dest.x, sy = c.src_y + y - c.dest.y;
        EXPECT_TRUE(sx >= 0 && sy >= 0 && sx < at.w && sy < at.h) << "layer " << c.layer;
        return Code(c.layer, sx, sy);
      });
    }
  }
  template <typename F>
  void Fill(const PxRect& r, F value) {
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) {
        ASSERT_TRUE(x >= 0 && y >= 0 && x < w && y < h) << "drawn outside the window";
        shows[y * w + x] = value(x, y);
        ++writes[y * w + x];
      }
  }
  // What the window must show: the topmost layer's pixel at each place.
  static int Expected(const std::vector<PxRect>& layers, int x, int y) {
    for (int k = static_cast<int>(layers.size()) - 1; k >= 0; --k) {
      const PxRect& l = layers[static_cast<std::size_t>(k)];
      if (x >= l.x && y >= l.y && x < l.x + l.w && y < l.y + l.h) return Code(k, x - l.x, y - l.y);
    }
    return kBackground;
  }
  int Mismatches(const std::vector<PxRect>& layers) const {
    int bad = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bad += shows[y * w + x] != Expected(layers, x, y);
    return bad;
  }
  int MostWrites() const { return *std::max_element(writes.begin(), writes.end()); }
};

// Layers that drift and bounce past the edges, overlap, hide and show,
// frame after frame: every frame shows exactly the stack, no pixel is
// written twice in a frame, and an exposure repaints as the last frame was.
// Most of a moving layer comes from the window itself.
TEST(Scene, FramesShowTheStackWritingEachPixelAtMostOnce) {
  const PxRect bounds{0, 0, 61, 47};
  Window win(bounds.w, bounds.h);
  std::mt19937 rng(7);
  std::vector<PxRect> layers;
  std::vector<std::pair<int, int>> steps;
  for (int k = 0; k < 12; ++k) {
    layers.push_back({(k % 4) * 15, (k / 4) * 15, 15, 15});
    steps.push_back({k % 2 ? 1 : -1, k % 3 ? 2 : -1});
  }
  Scene scene;
  long shifted = 0, copied = 0;
  for (int frame = 0; frame < 300; ++frame) {
    std::vector<PxRect> shown = layers;
    if (frame % 7 == 3) shown[static_cast<std::size_t>(rng() % shown.size())] = {};  // hidden
    const FramePlan plan = scene.Next(shown, bounds);
    for (const auto& s : plan.shifts)
      for (const PxRect& r : s.clip) shifted += r.w * r.h;
    for (const auto& c : plan.copies) copied += c.dest.w * c.dest.h;
    win.Run(plan, shown);
    ASSERT_EQ(win.Mismatches(shown), 0) << "frame " << frame;
    ASSERT_LE(win.MostWrites(), 1) << "frame " << frame;
    if (frame % 50 == 10) {
      const PxRect area{static_cast<int>(rng() % 40), static_cast<int>(rng() % 30), 25, 20};
      win.Fill(Intersect(area, bounds), [](int, int) { return kGarbage; });
      win.Run(scene.Repaint(area), shown);
      ASSERT_EQ(win.Mismatches(shown), 0) << "exposure at frame " << frame;
    }
    for (std::size_t k = 0; k < layers.size(); ++k) {
      PxRect& l = layers[k];
      l.x += steps[k].first;
      l.y += steps[k].second;
      if (l.x < -3 || l.x + l.w > bounds.w + 3) steps[k].first = -steps[k].first;
      if (l.y < -3 || l.y + l.h > bounds.h + 3) steps[k].second = -steps[k].second;
    }
  }
  EXPECT_GT(shifted, copied) << "moving layers should mostly be shifted within the window";
}

// The first frame, and the first after Forget() or a new window size,
// paints every pixel; later frames leave alone what stays background.
TEST(Scene, RepaintsEverythingOnlyWhenItMust) {
  const std::vector<PxRect> layers{{2, 2, 4, 4}};
  Scene scene;
  Window win(10, 10);
  win.Run(scene.Next(layers, {0, 0, 10, 10}), layers);
  EXPECT_EQ(win.Mismatches(layers), 0);
  win.Run(scene.Next(layers, {0, 0, 10, 10}), layers);
  int written = 0;
  for (int n : win.writes) written += n;
  EXPECT_EQ(written, 16) << "only the layer itself is drawn again";
  EXPECT_EQ(win.Mismatches(layers), 0);
  scene.Forget();
  win.Run(scene.Next(layers, {0, 0, 10, 10}), layers);
  written = 0;
  for (int n : win.writes) written += n;
  EXPECT_EQ(written, 100);
  EXPECT_TRUE(Scene().Repaint({0, 0, 10, 10}).copies.empty()) << "nothing drawn yet";
}

}  // namespace
}  // namespace tb
