#include "desktop_picture.h"

namespace tb::demo {

namespace {

unsigned Rgb(int r, int g, int b) {
  return (static_cast<unsigned>(r) << 16) | (static_cast<unsigned>(g) << 8) | static_cast<unsigned>(b);
}

bool InRect(int x, int y, int left, int top, int right, int bottom) {
  return x >= left && x < right && y >= top && y < bottom;
}

bool InCircle(int x, int y, int cx, int cy, int r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

}  // namespace

unsigned DesktopColor(int x, int y, int w, int h) {
  // Proportions of a 640 x 400 layout, scaled to the screen.
  const int u = x * 640 / w, v = y * 400 / h;
  if (v >= 376) return InRect(u, v, 6, 381, 60, 395) ? Rgb(70, 140, 220) : Rgb(34, 38, 48);  // task bar
  // The window: title bar, body, lines of text.
  if (InRect(u, v, 60, 50, 360, 72)) return InRect(u, v, 338, 55, 352, 67) ? Rgb(220, 70, 60) : Rgb(52, 110, 200);
  if (InRect(u, v, 60, 72, 360, 270)) {
    const int line_no = (v - 88) / 18;
    const bool line = v >= 88 && v < 250 && (v - 88) % 18 < 8 && u >= 78 && u < 330 - (line_no % 3) * 50;
    return line ? Rgb(90, 96, 110) : Rgb(242, 242, 236);
  }
  if (InCircle(u, v, 480, 140, 70)) return Rgb(250, 196, 40);             // sun
  if (InRect(u, v, 420, 240, 600, 350)) return Rgb(60, 170, 110);          // green panel
  if (InCircle(u, v, 150, 320, 38)) return Rgb(200, 60, 140);              // magenta disc
  if (InRect(u, v, 250, 300, 330, 360) && (u + v) % 20 < 10) return Rgb(240, 120, 40);  // stripes
  // Wallpaper: a diagonal gradient from teal to deep blue.
  const int t = (u + v) * 255 / 1040;
  return Rgb(20 + t / 6, 120 - t / 3, 140 + t / 4);
}

}  // namespace tb::demo
