#pragma once
// Reading a compositor's outputs as the saver's ticks.
#include "compositor.h"
#include "tile_frames.h"

namespace tb::wltest {

// The tick that output `index` of `c` shows whole now (-1 if none): the
// tiles seen there stand where that tick puts them, and every pixel of the
// output (or of `check`, if given) is what that tick shows.
int TickShownOn(const Compositor& c, int index, xtest::Rect check = {});

}  // namespace tb::wltest
