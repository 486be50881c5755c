#pragma once
// Driving a real X server from outside: a private Xvfb, the root painted
// with a known pattern, the saver's window found and waited for. (The
// pictures, the program under test and XTest's input have headers of
// their own, included here.)
#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "x_pictures.h"
#include "processes.h"
#include "saver_under_test.h"
#include "xtest_input.h"

namespace tb::xsupport {

// A private Xvfb on a free display number, started with -nolisten tcp
// -noreset, and a connection of the test's own to it.
class Xvfb {
 public:
  Xvfb(int width, int height, std::vector<std::string> extra_args = {});
  ~Xvfb();
  const std::string& Name() const { return name_; }
  Display* Dpy() const { return dpy_; }
  Window Root() const { return DefaultRootWindow(dpy_); }
  testsupport::Process& Server() { return *server_; }

 private:
  std::unique_ptr<testsupport::Process> server_;
  std::string name_;
  Display* dpy_ = nullptr;
};

// Covers the root window with a picture whose pixel at (x, y) is
// `color(x, y)` (0xRRGGBB).
void PaintRoot(Display* d, const std::function<unsigned(int, int)>& color);
// Covers the root window with the test pattern.
void PaintRootPattern(Display* d);
// Writes the whole screen as a binary PPM file.
bool SaveScreen(Display* d, const std::string& path);

// The mapped top-level windows of the saver (whose class name begins with
// "tilebounce"), found too while the server's own screen saver is on.
std::vector<Window> SaverWindows(Display* d);
// Waits until the saver has one window mapped and that window shows (the
// top row of the screen, never black in a painted root, turns black):
// returns the window, or None after `timeout`.
Window WaitForSaverShown(Display* d, testsupport::Ms timeout);

// Waits until the screen has changed `frames` times: the saver drew that
// many frames, and its loop, which takes in input, went round. False
// after `timeout`.
bool WaitForFrames(Display* d, int frames, testsupport::Ms timeout);

struct Geometry {
  int x, y, w, h;
  bool override_redirect;
  bool mapped;
};
Geometry GetGeometry(Display* d, Window w);
// The mapped children of `w`, bottom to top.
std::vector<Window> MappedChildren(Display* d, Window w);

// A white window placed by its client (override-redirect, as a menu or a
// notification) that comes over (x, y, w, h) for `shown`, then goes; or,
// not `placed_by_client`, an ordinary window asking for that place (with
// no window manager running, it gets it).
void ShowWindowAWhile(Display* d, int x, int y, int w, int h, testsupport::Ms shown, bool placed_by_client = true);

}  // namespace tb::xsupport
