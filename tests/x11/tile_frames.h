#pragma once
// Reading the saver's tiles back from the X server and checking them
// against where the tiles must be after a number of ticks and what each
// must show.
#include <X11/Xlib.h>

#include <vector>

#include "xvfb_support.h"

namespace tb::xtest {

struct Rect {
  int x, y, w, h;
  bool operator==(const Rect&) const = default;
};

// Holds the X server for this connection alone while it lives, so that
// what is read inside comes from one instant.
class ServerGrab {
 public:
  explicit ServerGrab(Display* d) : d_(d) { XGrabServer(d_); }
  ~ServerGrab() {
    XUngrabServer(d_);
    XSync(d_, False);
  }
  ServerGrab(const ServerGrab&) = delete;
  ServerGrab& operator=(const ServerGrab&) = delete;

 private:
  Display* d_;
};

// The saver's tiles as the X server has them, bottom to top (which is the
// order the saver made them in).
std::vector<Rect> TileRects(Display* d, Window saver);

// Where the 48 tiles of a screen of `w` x `h` pixels (15 twips each) stand
// after `ticks` ticks: laid 8 x 6 from the top-left corner, moving one
// step of 15 twips on each axis per tick in a checkerboard of directions,
// each step reversed after the tile passed an edge.
std::vector<Rect> TilesAfter(int w, int h, int ticks);

// The tick count, up to `max_ticks`, after which the tiles stand where
// `tiles` shows them; -1 if none fits (some tiles moved and others not).
int MatchingTick(const std::vector<Rect>& tiles, int w, int h, int max_ticks);

// Counts the pixels of `frame` (the whole screen) that differ from what
// the tiles must show: the screen piece from their home rectangle inside a
// black single-line border, higher tiles over lower ones, black elsewhere.
int FrameMismatches(const Capture& frame, const std::vector<Rect>& tiles,
                    const std::vector<Rect>& homes);

}  // namespace tb::xtest
