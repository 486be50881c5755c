/*
 * Copies an output's picture into one of our images, and waits for the compositor to deliver such
 * pictures. PlacePicture goes through the destination pixels and works out for each which picture
 * pixel to read, so scaling, turning, flipped rows and traded colours are all settled in one pass.
 */
#include "platform/wayland/snapshot/output_picture.h"

#include <algorithm>

#include "forms/clip.h"
#include "forms/colors.h"
#include "forms/report.h"
#include "platform/wayland/read_events.h"

namespace tb::wl {

void PlacePicture(const OutputPicture& pic, ShmImage& dst, PxRect want, PxRect r, int d) {
  const PxRect at = pic.at;
  const PxRect part = Intersect(at, want);
  const bool swap = pic.swap_red_blue;
  const Transform turn = pic.transform;
  // Destination pixels (at density d) and where each reads in the picture.
  const int dx0 = (part.x - want.x + r.x) * d, dy0 = (part.y - want.y + r.y) * d;
  // Cut at the image's right and bottom edges; a result of 0 or less draws nothing.
  const int w = std::min(part.w * d, dst.Width() - dx0);
  const int h = std::min(part.h * d, dst.Height() - dy0);
  const int ox = (part.x - at.x) * d, oy = (part.y - at.y) * d;  // in the output, at density d
  const long out_w = static_cast<long>(at.w) * d, out_h = static_cast<long>(at.h) * d;
  // The picture as the user saw it: turned, its sides may trade places.
  const long pic_w = pic.width, pic_h = pic.height;
  const long seen_w = SwapsSides(turn) ? pic_h : pic_w, seen_h = SwapsSides(turn) ? pic_w : pic_h;
  // Equal sizes map one to one. Otherwise the nearest pixel at or before the spot is taken: with
  // 1920 picture pixels for an output 3072 wide, column 100 reads 100 * 1920 / 3072 = 62.
  const bool same_size = seen_w == out_w && seen_h == out_h;
  // The stride counts bytes, hence the step through char. With y_invert and 1080 rows, y = 0 reads
  // row 1079.
  const auto row_of = [&](long y) {
    const long row = pic.y_invert ? pic_h - 1 - y : y;
    return reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(pic.pixels) + row * pic.stride);
  };
  for (int row = 0; row < h; ++row) {
    long sy = same_size ? oy + row : (oy + row) * seen_h / out_h;
    sy = std::clamp<long>(sy, 0, seen_h - 1);
    std::uint32_t* out = dst.Row(dy0 + row) + dx0;
    if (turn == Transform::Normal) {
      const std::uint32_t* in = row_of(sy);
      // `part` lies within the output, so the run from `ox` stays inside the row.
      if (same_size && !swap) {
        std::copy_n(in + ox, w, out);
        continue;
      }
      for (int col = 0; col < w; ++col) {
        long sx = same_size ? ox + col : (ox + col) * seen_w / out_w;
        sx = std::clamp<long>(sx, 0, seen_w - 1);
        out[col] = swap ? SwapRedBlue(in[sx]) : in[sx];
      }
      continue;
    }
    for (int col = 0; col < w; ++col) {
      long sx = same_size ? ox + col : (ox + col) * seen_w / out_w;
      sx = std::clamp<long>(sx, 0, seen_w - 1);
      // sx and sy are in the picture as seen; this leads back to the stored one. Neighbours in a
      // destination row may come from different stored rows, so the row is looked up for each
      // pixel.
      const PicturePoint p = PictureAt(turn, sx, sy, pic_w, pic_h);
      const std::uint32_t pixel = row_of(p.y)[p.x];
      out[col] = swap ? SwapRedBlue(pixel) : pixel;
    }
  }
}

bool AwaitCopies(wl_display* dpy, const std::function<bool()>& answered) {
  if (DispatchUntil(dpy, answered, 5 * kSecond)) return true;
  // (A connection that failed meanwhile is reported by the event loop.)
  if (wl_display_get_error(dpy) == 0) Report("the compositor did not copy the screen");
  return false;
}

}  // namespace tb::wl
