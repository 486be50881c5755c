#pragma once
// Driving a real X server from outside: a private Xvfb, the saver as
// a child process, the root painted with a known pattern, the saver's
// window found and read back, and input sent with XTest.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "processes.h"

namespace tb::xtest {

// A private Xvfb on a free display number, started with -nolisten tcp
// -noreset, and a connection of the test's own to it.
class Xvfb {
 public:
  Xvfb(int width, int height, std::vector<std::string> extra_args = {});
  ~Xvfb();
  const std::string& Name() const { return name_; }
  Display* Dpy() const { return dpy_; }
  Window Root() const { return DefaultRootWindow(dpy_); }
  Process& Server() { return *server_; }

 private:
  std::unique_ptr<Process> server_;
  std::string name_;
  Display* dpy_ = nullptr;
};

// The colour the test pattern gives the pixel at (x, y), as 0xRRGGBB:
// unique for every position up to 4096 x 4096, so a read-back pixel tells
// where on the screen it came from.
unsigned PatternColor(int x, int y);
// Decodes a pattern colour back to its position.
void PatternPosition(unsigned color, int& x, int& y);
// Covers the root window with a picture whose pixel at (x, y) is
// `color(x, y)` (0xRRGGBB).
void PaintRoot(Display* d, const std::function<unsigned(int, int)>& color);
// Covers the root window with the test pattern.
void PaintRootPattern(Display* d);
// Writes the whole screen as a binary PPM file.
bool SaveScreen(Display* d, const std::string& path);
// Writes a binary PPM file whose pixel at (x, y) is `color(x, y)` (0xRRGGBB).
bool WritePpm(const std::string& path, int w, int h, const std::function<unsigned(int, int)>& color);

// The program under test: the X11 build, or the Windows build under Wine
// when TILEBOUNCE_SAVER names a .scr file (Wine's settings from the
// caller's environment, else the prefix the tests were configured with).
bool UnderWine();
// `t`, stretched for the slower start of a program under Wine.
Ms Slack(Ms t);
// How long to wait for a state that only the machine's speed delays (the
// saver up and showing its first frame): long, since a busy machine (or
// Wine's start) may take seconds; the benchmark measures how fast it is.
Ms Patience();

// Under Wine, Wine's own start on `server`: how long Wine takes there to
// run a Windows program that only opens the screen (wine_start.exe), once
// Wine's server runs there; it goes on running a few seconds after its
// last program, so the saver started next starts the same way. Zero for
// the X11 build. What the tests bound of a start is the saver's share.
Ms WineStartOn(const Xvfb& server);

// Wine's settings where the caller's environment has none: the prefix the
// tests were set up with, no debug output.
std::vector<std::string> WineEnv();
// The environment that puts the saver on `server`, and off any Wayland
// session the tests run in.
std::vector<std::string> SaverEnv(const Xvfb& server);
// The saver, started on `server` with `args`.
std::unique_ptr<Process> StartSaver(const Xvfb& server, const std::vector<std::string>& args);

// The mapped top-level windows of the saver (whose class name begins with
// "tilebounce"), found too while the server's own screen saver is on.
std::vector<Window> SaverWindows(Display* d);
// Waits until the saver has one window mapped and that window shows (the
// top row of the screen, never black in a painted root, turns black):
// returns the window, or None after `timeout`.
Window WaitForSaverShown(Display* d, Ms timeout);

// Waits until the screen has changed `frames` times: the saver drew that
// many frames, and its loop, which takes in input, went round. False
// after `timeout`.
bool WaitForFrames(Display* d, int frames, Ms timeout);

struct Geometry {
  int x, y, w, h;
  bool override_redirect;
  bool mapped;
};
Geometry GetGeometry(Display* d, Window w);
// The mapped children of `w`, bottom to top.
std::vector<Window> MappedChildren(Display* d, Window w);

// A read-back of part of the screen: from the X server, or pixels read
// elsewhere (0xRRGGBB, row by row).
class Capture {
 public:
  Capture(Display* d, Window w, int x, int y, int width, int height);
  Capture(int width, int height, std::vector<unsigned> pixels);
  Capture(Capture&& o) noexcept;
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  unsigned Pixel(int x, int y) const;  // 0xRRGGBB
  // True when `o` shows the same pixels.
  bool SameAs(const Capture& o) const;
  int Width() const { return w_; }
  int Height() const { return h_; }

 private:
  XImage* image_ = nullptr;
  std::vector<unsigned> pixels_;  // when there is no image
  int w_, h_;
};

// Reads a binary PPM file (as grim writes one).
std::optional<Capture> ReadPpm(const std::string& path);

// A white window placed by its client (override-redirect, as a menu or a
// notification) that comes over (x, y, w, h) for `shown`, then goes.
void ShowWindowAWhile(Display* d, int x, int y, int w, int h, Ms shown);

// Input through XTest, as a user would give it.
void PressKey(Display* d, const char* keysym_name);
// Presses `key` while `modifier` is held (both keysym names).
void PressKeyWith(Display* d, const char* modifier, const char* key);
void ClickButton(Display* d, unsigned button);
void MovePointer(Display* d, int x, int y);

}  // namespace tb::xtest
