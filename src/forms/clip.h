#pragma once
#include <algorithm>
#include <optional>

#include "forms/picture.h"
#include "forms/twips.h"

namespace tb {

// Clips one axis of a copy of `len` pixels from source offset `s` to
// destination offset `d`, so that it lies inside both a destination of
// `dmax` and a source of `smax` pixels; `len` ends up <= 0 when nothing is left.
inline void ClipSpan(int& d, int& s, int& len, int dmax, int smax) {
  const int shift = std::max({0, -d, -s});
  d += shift;
  s += shift;
  len -= shift;
  len = std::min({len, dmax - d, smax - s});
}

// The copy that PaintPicture makes, in pixels: its source rectangle (x2,
// y2, width2, height2, twips on the picture) to its destination (x1, y1,
// width1, height1, twips from the drawing area's corner) in a box whose
// image is `image_w` x `image_h` pixels with a one-pixel border or none,
// from a picture of `pic_w` x `pic_h` pixels, at `tpp` twips a pixel. The
// copy is one to one (a destination larger or smaller than the source
// shows the overlapping part, not a scaled copy: the saver never scales),
// clipped to the drawing area and the picture; nullopt when nothing is left.
inline std::optional<PixelCopy> PaintCopy(float x1, float y1, float width1, float height1, float x2, float y2,
                                          float width2, float height2, int image_w, int image_h, bool border,
                                          int pic_w, int pic_h, float tpp) {
  const auto px = [tpp](float twips) { return TwipsToPixels(twips, tpp); };
  const int b = border ? 1 : 0;
  PixelCopy c{px(x2), px(y2), px(x1), px(y1), std::min(px(width1), px(width2)), std::min(px(height1), px(height2))};
  ClipSpan(c.dx, c.sx, c.w, image_w - 2 * b, pic_w);
  ClipSpan(c.dy, c.sy, c.h, image_h - 2 * b, pic_h);
  if (c.w <= 0 || c.h <= 0) return std::nullopt;
  c.dx += b;
  c.dy += b;
  return c;
}

}  // namespace tb
