#pragma once
// A made-up desktop for the demo: a gradient wallpaper, a window with a
// title bar and lines of "text", coloured shapes and a task bar. Drawn
// pixel by pixel from geometry, so nothing is taken from elsewhere.
namespace tb::demo {

// The colour (0xRRGGBB) of the desktop of `w` x `h` pixels at (x, y).
unsigned DesktopColor(int x, int y, int w, int h);

}  // namespace tb::demo
