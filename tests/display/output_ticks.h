#pragma once
// Reading a compositor's outputs as the saver's ticks.
#include "compositor.h"
#include "tile_frames.h"

namespace tb::displaytest {

// The tick that output `index` of `c` shows whole now (-1 if none): the
// tiles seen there stand where that tick puts them, and every pixel of the
// output (or of `check`, if given) is what that tick shows.
int TickShownOn(const testsupport::Compositor& c, int index, testsupport::Rect check = {});
// How many tiles output `index` of `c` shows with their piece of the
// desktop in them (blank tiles show none), wherever they stand.
int PiecesShownOn(const testsupport::Compositor& c, int index);

// Starts the saver on `c`, whose one output has scale 2, and checks that
// its tiles are as sharp as the desktop was: of the pairs of pixels side
// by side in a piece (neither black), nearly all show neighbouring pixels
// of the desktop, not one logical pixel blown up to two by two.
void ExpectSharpTilesAtScale2(const testsupport::Compositor& c);

}  // namespace tb::displaytest
