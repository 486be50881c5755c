#pragma once
// Reading a compositor's outputs as the saver's ticks.
#include "compositor.h"
#include "tile_frames.h"

namespace tb::wltest {

// The tick that output `index` of `c` shows whole now (-1 if none): the
// tiles seen there stand where that tick puts them, and every pixel of the
// output (or of `check`, if given) is what that tick shows.
int TickShownOn(const Compositor& c, int index, xtest::Rect check = {});

// How sharp a picture of the tiles on an output of scale 2 is: of the
// pairs of pixels side by side in a piece (neither black), how many show
// neighbouring pixels of the desktop, not one logical pixel blown up.
struct Sharpness {
  int pairs = 0, next = 0;
};
Sharpness MeasureSharpness(const xtest::Capture& grab);

}  // namespace tb::wltest
