#pragma once
#include <memory>

#include "forms/colors.h"
#include "forms/px_rect.h"

namespace tb {

// A copy between two pictures, in pixels: w x h from (sx, sy) of the
// source to (dx, dy) of the destination.
struct PixelCopy {
  int sx, sy, dx, dy, w, h;
};

// A toolkit picture: an image with a size in pixels, kept where its backend
// likes (the X11 backend in a server-side pixmap, the Wayland backend in
// shared memory, the Windows backend in a DIB section). The forms layer
// draws into a backend's pictures only through Fill and CopyFrom.
class PictureData {
 public:
  virtual ~PictureData() = default;
  virtual int WidthPx() const = 0;
  virtual int HeightPx() const = 0;
  // Fills `r`, which lies inside the picture, with `c`.
  virtual void Fill(const PxRect& r, Color c) = 0;
  // Makes the copy `c` from `src` into this picture; it lies inside both.
  // Pictures of another backend are not copied.
  virtual void CopyFrom(const PictureData& src, const PixelCopy& c) = 0;
};

// A picture as the logic holds it: shared, and only read.
using Picture = std::shared_ptr<const PictureData>;

}  // namespace tb
