#pragma once

namespace tb::bench {

// The saver on a private headless sway with one output of `w` x `h`:
// start-up, its CPU and the compositor's per frame against a client that
// commits one full-output buffer a frame, the pace of its ticks and its
// peak memory. Prints a Markdown table.
void MeasureWayland(int w, int h);
// Start-up and peak memory through each of the screen sources sway
// offers (ext-image-copy-capture, wlr screencopy), side by side in one run.
void MeasureWaylandSources(int w, int h);
// The same on a private headless KWin (KDE Plasma's compositor), where the
// snapshot comes through KWin's screenshot interface.
void MeasureKWin(int w, int h);
// The same on a private headless GNOME Shell, where the covers are
// fullscreen windows and the snapshot comes through the desktop portal.
void MeasureGnome(int w, int h);

}  // namespace tb::bench
