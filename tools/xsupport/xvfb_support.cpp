#include "xvfb_support.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#ifndef TILEBOUNCE_TEST_WINEPREFIX
#define TILEBOUNCE_TEST_WINEPREFIX ""
#endif
#ifndef TILEBOUNCE_TEST_WINE_START
#define TILEBOUNCE_TEST_WINE_START ""
#endif

namespace tb::xtest {

void ShowWindowAWhile(Display* d, int x, int y, int w, int h, Ms shown) {
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.background_pixel = WhitePixel(d, DefaultScreen(d));
  const Window other = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w),
                                     static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &attrs);
  XMapRaised(d, other);
  XSync(d, False);
  std::this_thread::sleep_for(shown);
  XDestroyWindow(d, other);
  XSync(d, False);
}

Xvfb::Xvfb(int width, int height, std::vector<std::string> extra_args) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  // The write end is inherited by Xvfb, which writes the display number it chose.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  std::vector<std::string> argv = {"Xvfb",    "-displayfd", std::to_string(fds[1]),
                                   "-nolisten", "tcp",      "-noreset",
                                   "-screen",   "0",        std::to_string(width) + "x" +
                                                                std::to_string(height) + "x24"};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  server_ = std::make_unique<Process>(argv, std::vector<std::string>{}, /*quiet=*/true);
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c = 0;
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  name_ = ":" + number;
  dpy_ = XOpenDisplay(name_.c_str());
  if (dpy_ == nullptr) throw std::runtime_error("cannot open " + name_);
  // The tests look at other clients' windows, which may go at any moment
  // (a saver that was just killed): such a window is simply not there.
  // Xlib's own handler would end the test process instead.
  XSetErrorHandler([](Display* d, XErrorEvent* e) {
    if (e->error_code != BadWindow) {
      char text[256] = {};
      XGetErrorText(d, e->error_code, text, sizeof text);
      std::fprintf(stderr, "test X error: %s (request %d)\n", text, e->request_code);
    }
    return 0;
  });
}

Xvfb::~Xvfb() {
  if (dpy_) XCloseDisplay(dpy_);
  server_->Signal(SIGTERM);
  server_->WaitExit(5000ms);
  // Wine's server outlives its last program for a moment and keeps the
  // screen it saw: the next test's display must get a server of its own.
  if (UnderWine()) Process({"/usr/lib/wine/wineserver", "-w"}, {}, /*quiet=*/true).WaitExit(10000ms);
}

unsigned PatternColor(int x, int y) {
  const auto ux = static_cast<unsigned>(x), uy = static_cast<unsigned>(y);
  return ((ux & 0xFF) << 16) | ((uy & 0xFF) << 8) | ((ux >> 8) << 4) | (uy >> 8);
}

void PatternPosition(unsigned color, int& x, int& y) {
  x = static_cast<int>(((color >> 16) & 0xFF) | (((color >> 4) & 0xF) << 8));
  y = static_cast<int>(((color >> 8) & 0xFF) | ((color & 0xF) << 8));
}

void PaintRoot(Display* d, const std::function<unsigned(int, int)>& color) {
  const int screen = DefaultScreen(d);
  const int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
  const Window root = RootWindow(d, screen);
  XImage* img = XCreateImage(d, DefaultVisual(d, screen), 24, ZPixmap, 0, nullptr,
                             static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  img->data = static_cast<char*>(std::calloc(static_cast<size_t>(img->bytes_per_line) * h, 1));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) XPutPixel(img, x, y, color(x, y));
  const Pixmap pm = XCreatePixmap(d, root, static_cast<unsigned>(w), static_cast<unsigned>(h), 24);
  GC gc = XCreateGC(d, pm, 0, nullptr);
  XPutImage(d, pm, gc, img, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XSetWindowBackgroundPixmap(d, root, pm);
  XClearWindow(d, root);
  XFreeGC(d, gc);
  XFreePixmap(d, pm);
  XDestroyImage(img);
  XSync(d, False);
}

void PaintRootPattern(Display* d) { PaintRoot(d, PatternColor); }

bool SaveScreen(Display* d, const std::string& path) {
  const int screen = DefaultScreen(d);
  const int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
  const Capture frame(d, RootWindow(d, screen), 0, 0, w, h);
  return WritePpm(path, w, h, [&frame](int x, int y) { return frame.Pixel(x, y); });
}

bool WritePpm(const std::string& path, int w, int h, const std::function<unsigned(int, int)>& color) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
  bool ok = true;
  for (int y = 0; y < h && ok; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned p = color(x, y);
      row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(p >> 16);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(p >> 8);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(p);
    }
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  return std::fclose(f) == 0 && ok;
}

// A binary PPM with a maximum of 255, as grim writes it: the header's
// three numbers, one blank, then the pixels.
std::optional<Capture> ReadPpm(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  int w = 0, h = 0, max = 0;
  std::optional<Capture> out;
  if (std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && max == 255 && w > 0 && h > 0 &&
      std::fgetc(f) != EOF) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(w) * h * 3);
    if (std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size()) {
      std::vector<unsigned> pixels(static_cast<std::size_t>(w) * h);
      for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (unsigned{bytes[i * 3]} << 16) | (unsigned{bytes[i * 3 + 1]} << 8) | bytes[i * 3 + 2];
      out.emplace(w, h, std::move(pixels));
    }
  }
  std::fclose(f);
  return out;
}

namespace {
const char* WineSaver() {
  const char* scr = std::getenv("TILEBOUNCE_SAVER");
  return scr != nullptr && *scr != '\0' ? scr : nullptr;
}
}  // namespace

bool UnderWine() { return WineSaver() != nullptr; }

Ms Slack(Ms t) { return UnderWine() ? 4 * t : t; }

Ms Patience() { return UnderWine() ? 30000ms : 10000ms; }

// Wine's settings for a saver under it, where the caller's environment
// has none: the prefix the tests were set up with (else Wine would use
// ~/.wine), no debug output, and no offer to install .NET or a browser.
std::vector<std::string> WineEnv() {
  std::vector<std::string> env;
  const auto fallback = [&env](const char* name, const std::string& value) {
    if (std::getenv(name) == nullptr && !value.empty()) env.push_back(std::string(name) + "=" + value);
  };
  fallback("WINEPREFIX", TILEBOUNCE_TEST_WINEPREFIX);
  fallback("WINEDEBUG", "-all");
  fallback("WINEDLLOVERRIDES", "mscoree,mshtml=");
  return env;
}

Ms WineStartOn(const Xvfb& server) {
  if (!UnderWine()) return 0ms;
  std::vector<std::string> env = SaverEnv(server);
  const std::vector<std::string> wine = WineEnv();
  env.insert(env.end(), wine.begin(), wine.end());
  const auto run = [&env] {
    const auto began = std::chrono::steady_clock::now();
    Process program({"/usr/lib/wine/wine64", TILEBOUNCE_TEST_WINE_START}, env, /*quiet=*/true);
    if (program.WaitExit(Patience()) != 0)
      throw std::runtime_error("wine_start.exe (" TILEBOUNCE_TEST_WINE_START ") did not run under Wine");
    return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - began);
  };
  run();  // starts Wine's server on this display
  return std::max(run(), run());
}

std::unique_ptr<Process> StartSaver(const Xvfb& server, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  std::vector<std::string> env = SaverEnv(server);
  if (const char* scr = WineSaver()) {
    argv = {"/usr/lib/wine/wine64", scr};
    const std::vector<std::string> wine = WineEnv();
    env.insert(env.end(), wine.begin(), wine.end());
  } else {
    argv = {TILEBOUNCE_BIN};
  }
  argv.insert(argv.end(), args.begin(), args.end());
  return std::make_unique<Process>(argv, env);
}

std::vector<std::string> SaverEnv(const Xvfb& server) {
  return {"DISPLAY=" + server.Name(), "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="};
}

bool WaitForFrames(Display* d, int frames, Ms timeout) {
  const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  std::optional<Capture> seen;
  seen.emplace(d, DefaultRootWindow(d), 0, 0, w, h);
  return WaitUntil(
      [&] {
        Capture now(d, DefaultRootWindow(d), 0, 0, w, h);
        if (!now.SameAs(*seen)) {
          --frames;
          seen.emplace(std::move(now));
        }
        return frames <= 0;
      },
      timeout, 3ms);
}

Geometry GetGeometry(Display* d, Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  return {a.x, a.y, a.width, a.height, a.override_redirect == True, a.map_state == IsViewable};
}

std::vector<Window> MappedChildren(Display* d, Window w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  std::vector<Window> out;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state != IsUnmapped) out.push_back(children[i]);
  }
  if (children) XFree(children);
  return out;
}

std::vector<Window> SaverWindows(Display* d) {
  std::vector<Window> out;
  for (Window w : MappedChildren(d, DefaultRootWindow(d))) {
    XClassHint hint{};
    if (XGetClassHint(d, w, &hint)) {
      if (hint.res_name && std::strncmp(hint.res_name, "tilebounce", 10) == 0) out.push_back(w);
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
  }
  // While the server's own screen saver is on, the server leaves the
  // topmost child of the root out of the list (it takes it for the
  // saver's window); the saver's form is found then as the owner of the
  // selection it holds on its screen.
  const std::string selection = "_TILEBOUNCE_S" + std::to_string(DefaultScreen(d));
  const Window owner = XGetSelectionOwner(d, XInternAtom(d, selection.c_str(), False));
  XWindowAttributes a{};
  if (owner != None && std::find(out.begin(), out.end(), owner) == out.end() && XGetWindowAttributes(d, owner, &a) &&
      a.map_state != IsUnmapped && a.root == DefaultRootWindow(d))
    out.push_back(owner);
  return out;
}

Window WaitForSaverShown(Display* d, Ms timeout) {
  Window w = None;
  WaitUntil(
      [&] {
        const auto ws = SaverWindows(d);
        if (ws.size() != 1) return false;
        const Capture corner(d, DefaultRootWindow(d), 5, 0, 1, 1);
        w = corner.Pixel(0, 0) == 0 ? ws[0] : None;
        return w != None;
      },
      timeout);
  return w;
}

Capture::Capture(Display* d, Window w, int x, int y, int width, int height) : w_(width), h_(height) {
  image_ = XGetImage(d, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                     AllPlanes, ZPixmap);
  if (image_ == nullptr) throw std::runtime_error("XGetImage failed");
}

Capture::Capture(int width, int height, std::vector<unsigned> pixels)
    : pixels_(std::move(pixels)), w_(width), h_(height) {}

Capture::Capture(Capture&& o) noexcept
    : image_(std::exchange(o.image_, nullptr)), pixels_(std::move(o.pixels_)), w_(o.w_), h_(o.h_) {}

Capture::~Capture() {
  if (image_) XDestroyImage(image_);
}

unsigned Capture::Pixel(int x, int y) const {
  if (image_ == nullptr) return pixels_[static_cast<std::size_t>(y) * w_ + x];
  return static_cast<unsigned>(XGetPixel(image_, x, y)) & 0xFFFFFF;
}

bool Capture::SameAs(const Capture& o) const {
  if (w_ != o.w_ || h_ != o.h_) return false;
  if (image_ != nullptr && o.image_ != nullptr && image_->bytes_per_line == o.image_->bytes_per_line &&
      image_->bits_per_pixel == o.image_->bits_per_pixel)
    return std::memcmp(image_->data, o.image_->data, static_cast<std::size_t>(image_->bytes_per_line) * h_) == 0;
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x)
      if (Pixel(x, y) != o.Pixel(x, y)) return false;
  return true;
}

void PressKey(Display* d, const char* keysym_name) {
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym_name));
  XTestFakeKeyEvent(d, code, True, 0);
  XTestFakeKeyEvent(d, code, False, 0);
  XSync(d, False);
}

void PressKeyWith(Display* d, const char* modifier, const char* key) {
  const KeyCode mod = XKeysymToKeycode(d, XStringToKeysym(modifier));
  XTestFakeKeyEvent(d, mod, True, 0);
  PressKey(d, key);
  XTestFakeKeyEvent(d, mod, False, 0);
  XSync(d, False);
}

void ClickButton(Display* d, unsigned button) {
  XTestFakeButtonEvent(d, button, True, 0);
  XTestFakeButtonEvent(d, button, False, 0);
  XSync(d, False);
}

void MovePointer(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, 0);
  XSync(d, False);
}

}  // namespace tb::xtest
