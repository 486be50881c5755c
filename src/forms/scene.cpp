#include "forms/scene.h"

#include <algorithm>

namespace tb {

PxRect BoundingBox(const PxRect& a, const PxRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}

// Each piece that `cut` overlaps becomes up to four: the bands above and
// below the overlap, and the parts left and right of it. Done in place:
// the first part takes the piece's slot, the others go to the end.
void Subtract(std::vector<PxRect>& pieces, const PxRect& cut) {
  std::size_t i = 0, end = pieces.size();
  while (i < end) {
    const PxRect p = pieces[i];
    const PxRect o = Intersect(p, cut);
    if (o.Empty()) {
      ++i;
      continue;
    }
    PxRect parts[4];
    int n = 0;
    if (o.y > p.y) parts[n++] = {p.x, p.y, p.w, o.y - p.y};
    if (o.y + o.h < p.y + p.h) parts[n++] = {p.x, o.y + o.h, p.w, p.y + p.h - o.y - o.h};
    if (o.x > p.x) parts[n++] = {p.x, o.y, o.x - p.x, o.h};
    if (o.x + o.w < p.x + p.w) parts[n++] = {o.x + o.w, o.y, p.x + p.w - o.x - o.w, o.h};
    if (n == 0) {
      // The piece is gone: the last one takes its slot and is looked at next.
      pieces[i] = pieces.back();
      pieces.pop_back();
      end = std::min(end, pieces.size());
      continue;
    }
    pieces[i++] = parts[0];
    for (int k = 1; k < n; ++k) pieces.push_back(parts[k]);
  }
}

namespace {

using Pieces = std::vector<PxRect>;

// Each layer's pieces that show inside `area`: where no layer above lies.
std::vector<Pieces> Visible(const std::vector<PxRect>& layers, const PxRect& area) {
  std::vector<Pieces> out(layers.size());
  for (std::size_t k = 0; k < layers.size(); ++k) {
    Pieces pieces{Intersect(layers[k], area)};
    if (pieces[0].Empty()) continue;
    for (std::size_t above = k + 1; above < layers.size() && !pieces.empty(); ++above)
      if (Overlaps(layers[k], layers[above])) Subtract(pieces, layers[above]);
    out[k] = std::move(pieces);
  }
  return out;
}

void AddCopies(FramePlan& plan, int k, const PxRect& at, const Pieces& pieces) {
  for (const PxRect& p : pieces) plan.copies.push_back({k, p.x - at.x, p.y - at.y, p});
}

PxRect Moved(const PxRect& r, int dx, int dy) { return {r.x + dx, r.y + dy, r.w, r.h}; }

// Every layer where it shows inside `area`, from its image, and the
// background where no layer lies.
FramePlan Full(const std::vector<PxRect>& layers, const std::vector<Pieces>& visible,
               const PxRect& area) {
  FramePlan plan;
  for (std::size_t k = 0; k < layers.size(); ++k)
    AddCopies(plan, static_cast<int>(k), layers[k], visible[k]);
  plan.background = {area};
  for (const PxRect& l : layers) Subtract(plan.background, l);
  std::erase_if(plan.background, [](const PxRect& r) { return r.Empty(); });
  return plan;
}

}  // namespace

FramePlan Scene::Next(const std::vector<PxRect>& layers, const PxRect& bounds) {
  std::vector<Pieces> visible = Visible(layers, bounds);
  if (!drawn_ || drawn_->bounds != bounds || drawn_->layers.size() != layers.size()) {
    FramePlan plan = Full(layers, visible, bounds);
    drawn_ = Frame{layers, std::move(visible), bounds};
    return plan;
  }
  FramePlan plan;
  const std::vector<PxRect>& old = drawn_->layers;
  for (std::size_t k = 0; k < layers.size(); ++k) {
    const PxRect& now = layers[k];
    const PxRect& before = old[k];
    Pieces rest = visible[k];
    if (!now.Empty() && !before.Empty() && now.w == before.w && now.h == before.h && !rest.empty()) {
      const int dx = now.x - before.x, dy = now.y - before.y;
      // What showed of this layer last time, where it stands now...
      Pieces from_window;
      for (const PxRect& o : drawn_->visible[k])
        for (const PxRect& v : rest)
          if (PxRect r = Intersect(v, Moved(o, dx, dy)); !r.Empty()) from_window.push_back(r);
      // ...less what another shift may have written before this one reads it.
      for (std::size_t j = 0; j < layers.size() && !from_window.empty(); ++j) {
        if (j == k || !Overlaps(Moved(layers[j], dx, dy), now)) continue;
        for (const PxRect& v : visible[j]) Subtract(from_window, Moved(v, dx, dy));
      }
      if (!from_window.empty()) {
        for (const PxRect& w : from_window) Subtract(rest, w);
        plan.shifts.push_back({static_cast<int>(k), before, dx, dy, std::move(from_window)});
      }
    }
    AddCopies(plan, static_cast<int>(k), now, rest);
  }
  // Background only where a layer lay last time and none lies now; each
  // old layer's part that an earlier old layer covered is done already.
  for (std::size_t j = 0; j < old.size(); ++j) {
    Pieces pieces{Intersect(old[j], bounds)};
    if (pieces[0].Empty()) continue;
    for (const PxRect& l : layers)
      if (Overlaps(old[j], l)) Subtract(pieces, l);
    for (std::size_t i = 0; i < j && !pieces.empty(); ++i)
      if (Overlaps(old[j], old[i])) Subtract(pieces, old[i]);
    plan.background.insert(plan.background.end(), pieces.begin(), pieces.end());
  }
  drawn_->layers = layers;
  drawn_->visible = std::move(visible);
  return plan;
}

FramePlan Scene::Repaint(const PxRect& area) const {
  if (!drawn_) return {};
  const PxRect inside = Intersect(area, drawn_->bounds);
  return Full(drawn_->layers, Visible(drawn_->layers, inside), inside);
}

}  // namespace tb
