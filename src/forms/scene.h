#pragma once
#include <algorithm>
#include <optional>
#include <vector>

#include "forms/px_rect.h"

namespace tb {

// The smallest rectangle that holds both.
PxRect BoundingBox(const PxRect& a, const PxRect& b);
// Replaces each piece in `pieces` by what of it lies outside `cut`.
void Subtract(std::vector<PxRect>& pieces, const PxRect& cut);

// What to draw into a window so that it shows a stack of opaque layers
// (picture boxes, bottom to top) over a background.
struct FramePlan {
  struct Copy {
    int layer;         // which layer's image
    int src_x, src_y;  // from where in that image
    PxRect dest;       // to where in the window
  };
  // A layer that moved, copied within the window itself from where it
  // showed in the last frame: `from` moves by (dx, dy), and only the
  // pieces in `clip` are written. Shifts run first, in any order: no
  // shift reads what another one writes.
  struct Shift {
    int layer;
    PxRect from;
    int dx, dy;
    std::vector<PxRect> clip;
  };
  std::vector<Shift> shifts;
  std::vector<Copy> copies;        // from the layers' images, after the shifts
  std::vector<PxRect> background;  // where no layer lies and the window must be repainted
};

// Plans a window's frames so that every pixel is written at most once per
// frame: each layer only where no layer above it lies, and the background
// only where some layer lay in the last frame and none lies now (what was
// background then and still is keeps its pixels). A layer that moved is
// shifted within the window where its last frame's pixels are there to
// copy, which reads memory right next to what it writes; only the strips
// it did not show before come from its image.
class Scene {
 public:
  // The frame that turns what was last drawn into `layers` (bottom to top;
  // an empty rectangle is a layer not shown) in a window of `bounds`. The
  // first frame, and the first after Forget(), repaints all of `bounds`.
  FramePlan Next(const std::vector<PxRect>& layers, const PxRect& bounds);
  // Repaints `area` as the last frame left it (an exposure); nothing before
  // the first frame.
  FramePlan Repaint(const PxRect& area) const;
  // The next frame repaints everything.
  void Forget() { drawn_.reset(); }
  bool Drawn() const { return drawn_.has_value(); }

 private:
  struct Frame {
    std::vector<PxRect> layers;
    std::vector<std::vector<PxRect>> visible;  // each layer's pieces that showed
    PxRect bounds;
  };
  std::optional<Frame> drawn_;
};

}  // namespace tb
