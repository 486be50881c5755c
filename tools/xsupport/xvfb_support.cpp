#include "xvfb_support.h"

#include <X11/Xutil.h>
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

#include "program_under_test.h"

namespace tb::xsupport {

using namespace tb::testsupport;

void ShowWindowAWhile(Display* d, int x, int y, int w, int h, Ms shown, bool placed_by_client) {
  XSetWindowAttributes attrs{};
  attrs.override_redirect = placed_by_client ? True : False;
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
  // A server that goes (a test may kill it) leaves this connection dead,
  // not the test process ended: what is asked of it afterwards fails.
  XSetIOErrorHandler([](Display*) { return 0; });
  XSetIOErrorExitHandler(dpy_, [](Display*, void*) {}, nullptr);
}

Xvfb::~Xvfb() {
  if (dpy_) XCloseDisplay(dpy_);
  server_->Signal(SIGTERM);
  server_->WaitExit(5000ms);
  // Wine's server outlives its last program for a moment and keeps the
  // screen it saw: the next test's display must get a server of its own.
  if (Program().Windows()) Process({"/usr/lib/wine/wineserver", "-w"}, {}, /*quiet=*/true).WaitExit(10000ms);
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
  const Capture frame = ReadWindow(d, RootWindow(d, screen), 0, 0, w, h);
  return WritePpm(path, w, h, [&frame](int x, int y) { return frame.Pixel(x, y); });
}


bool WaitForFrames(Display* d, int frames, Ms timeout) {
  const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  std::optional<Capture> seen;
  seen.emplace(ReadWindow(d, DefaultRootWindow(d), 0, 0, w, h));
  return WaitUntil(
      [&] {
        Capture now = ReadWindow(d, DefaultRootWindow(d), 0, 0, w, h);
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
        const Capture corner = ReadWindow(d, DefaultRootWindow(d), 5, 0, 1, 1);
        w = corner.Pixel(0, 0) == 0 ? ws[0] : None;
        return w != None;
      },
      timeout);
  return w;
}


}  // namespace tb::xsupport
