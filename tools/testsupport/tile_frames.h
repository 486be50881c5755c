#pragma once
// Finding the saver's tiles in a picture of the screen, and checking them
// against where the tiles must be after a number of ticks and what each
// must show. The screen under the saver shows the test pattern, in which
// every pixel's colour tells its position, so any visible pixel of a
// tile's piece tells where the tile is. This reads what a user sees,
// whichever window system draws the tiles.
#include <functional>
#include <vector>

#include "pictures.h"

namespace tb::testsupport {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Found() const { return w > 0; }
  bool operator==(const Rect&) const = default;
};

// Where the 48 tiles of a screen of `w` x `h` pixels (15 twips each) stand
// after `ticks` ticks: laid 8 x 6 from the top-left corner, moving one
// step of 15 twips on each axis per tick in a checkerboard of directions,
// each step reversed after the tile passed an edge.
std::vector<Rect> TilesAfter(int w, int h, int ticks);

// The 48 tiles as `frame` (the whole screen) shows them; a tile whose
// piece is hidden under others is not Found().
std::vector<Rect> TilesInFrame(const Capture& frame);

// The tick count, up to `max_ticks`, after which the tiles stand where
// `tiles` shows them (those found; at least `min_found` must be, since
// tiles that travel in opposite directions cover each other exactly at
// times); -1 if none fits, as when some tiles have moved and others not.
int MatchingTick(const std::vector<Rect>& tiles, int w, int h, int max_ticks, int min_found = 20);

// The first tick count, up to `max_ticks`, after which the tiles of a
// screen of `w` x `h` pixels stand so that `fits` holds of them; -1 if
// none does.
int FirstTickWhere(int w, int h, int max_ticks, const std::function<bool(const std::vector<Rect>&)>& fits);

// What the pixel at (x, y) of the screen shows when the tiles stand at
// `tiles` (their homes at `homes`, as TilesAfter(w, h, 0) gives them),
// where each logical pixel is `density` pixels a side (x and y count
// those) and `desktop(sx, sy)` is what the screen showed at (sx, sy)
// before the saver: a tile's piece of the desktop inside its black border,
// later tiles over earlier ones, black elsewhere.
unsigned TilesShowAt(const std::vector<Rect>& tiles, const std::vector<Rect>& homes, int density, int x, int y,
                     const std::function<unsigned(int, int)>& desktop);

// Counts the pixels inside the tiles' borders, where no other tile
// overlaps (whichever is drawn above), that do not show the tile's piece
// of the screen.
int PieceMismatches(const Capture& frame, const std::vector<Rect>& tiles);

// Counts the pixels of `frame` (the whole screen) that differ from what
// the tiles at `tiles` must show: the screen piece from their home
// rectangle inside a black single-line border, later tiles over earlier
// ones, black elsewhere. Only the pixels in `part` count, when it is given
// (as one monitor of several, each drawn on its own).
int FrameMismatches(const Capture& frame, const std::vector<Rect>& tiles, Rect part = {});

}  // namespace tb::testsupport
