// What the saver must do alike on every display, run on Xvfb: an X screen
// of 1280 x 480 whose halves stand for two outputs side by side, input
// through XTest; against the X11 build, and the Windows build under Wine.
#include "program_under_test.h"
#include "saver_on_display.h"
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#include "xvfb_support.h"

#include <memory>
#include <stdexcept>

namespace tb::displaytest {

using namespace tb::testsupport;
using namespace tb::wlsupport;
using namespace tb::xsupport;

namespace {

// The halves of the X screen, read as a compositor's two outputs.
class XvfbScreen : public Compositor {
 public:
  XvfbScreen() : Compositor({{0, 0, 640, 480}, {640, 0, 640, 480}}), x(1280, 480) {
    PaintRootPattern(x.Dpy());
  }
  std::vector<std::string> ClientEnv() const override { return SaverEnvWithWine(x); }
  std::vector<std::string> SaverCommand() const override { return xsupport::SaverCommand(); }
  std::string Socket() const override { return ""; }
  std::optional<Capture> Grab(int index) const override {
    const OutputSpec& o = outputs_[static_cast<std::size_t>(index)];
    return ReadWindow(x.Dpy(), x.Root(), o.x, o.y, o.w, o.h);
  }
  Process& Server() override { return x.Server(); }

  Xvfb x;
};

// A window that has the X keyboard focus and counts the keys it gets, on
// a connection of its own.
class FocusedWindow {
 public:
  explicit FocusedWindow(const Xvfb& x) : d_(XOpenDisplay(x.Name().c_str())) {
    if (d_ == nullptr) throw std::runtime_error("cannot open " + x.Name());
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.event_mask = KeyPressMask;
    w_ = XCreateWindow(d_, DefaultRootWindow(d_), 0, 0, 200, 200, 0, CopyFromParent, InputOutput,
                       CopyFromParent, CWOverrideRedirect | CWEventMask, &attrs);
    XMapWindow(d_, w_);
    XSync(d_, False);
    XSetInputFocus(d_, w_, RevertToParent, CurrentTime);
    XSync(d_, False);
  }
  ~FocusedWindow() {
    XDestroyWindow(d_, w_);
    XCloseDisplay(d_);
  }
  FocusedWindow(const FocusedWindow&) = delete;
  FocusedWindow& operator=(const FocusedWindow&) = delete;
  int Presses() {
    XEvent ev;
    while (XPending(d_) > 0) {
      XNextEvent(d_, &ev);
      if (ev.type == KeyPress) ++presses_;
    }
    return presses_;
  }

 private:
  Display* d_;
  Window w_ = None;
  int presses_ = 0;
};

class XvfbDisplay : public DisplayUnderTest {
 public:
  Compositor& Display() override { return screen; }
  InputDriver& Input() override { return input; }
  std::function<int()> WindowWithTheKeyboard() override {
    auto window = std::make_shared<FocusedWindow>(screen.x);
    return [window] { return window->Presses(); };
  }
  // Under Wine, Wine's own start.
  Ms StartOverhead() override { return WineStartOn(screen.x); }
  // A window mapped on the root, seen on a connection of the watch's own.
  std::function<bool()> WatchShown() override {
    std::shared_ptr<::Display> d(XOpenDisplay(screen.x.Name().c_str()), XCloseDisplay);
    if (!d) return nullptr;
    XSelectInput(d.get(), DefaultRootWindow(d.get()), SubstructureNotifyMask);
    XSync(d.get(), False);
    return [d] {
      XSync(d.get(), False);
      bool mapped = false;
      for (XEvent ev; XPending(d.get()) > 0;) {
        XNextEvent(d.get(), &ev);
        mapped |= ev.type == MapNotify;
      }
      return mapped;
    };
  }
  // A grab of the server, on a connection of its own, holds every other
  // connection's setup.
  bool HoldNewClients(bool held) override {
    if (!holder_) holder_.reset(XOpenDisplay(screen.x.Name().c_str()));
    if (!holder_) return false;
    if (held)
      XGrabServer(holder_.get());
    else
      XUngrabServer(holder_.get());
    XSync(holder_.get(), False);
    return true;
  }
  std::string WhyNot(Check check) const override {
    // xss-lock takes what it runs for a locker: it marks the session
    // locked, and the saver shows nothing over a lock. xautolock counts
    // its time in minutes.
    if (check == Check::kIdleHost)
      return "X11's idle hosts are the XScreenSaver daemon (its own tests run the saver as its display mode) and "
             "xautolock, whose time is a minute at the least";
    if (!Program().Windows()) return "";
    switch (check) {
      case Check::kKeysBeneath:
        return "under Wine an X program beneath keeps the X keyboard focus from Wine's windows, "
               "a case Windows does not have";
      case Check::kSignals:
        return "signals are the X11 build's outside unload";
      case Check::kServerGone:
        return "Windows has no display server to lose";
      case Check::kIdleHost:
      case Check::kTicks:
        break;  // told above; the X server's screen is read under Wine too
      case Check::kIdleCompanion:
        return "tilebounce-idle is the companion of Linux sessions: Windows starts its screen saver itself";
      case Check::kHandPace:
        return "Wine's X11 driver keeps only the last of the pointer moves that wait together for the saver, "
               "so the places between them never reach Windows' pointer history, as they do on Windows";
    }
    return "";
  }

  XvfbScreen screen;
  xsupport::XTestInput input{screen.x.Dpy()};
  std::unique_ptr<::Display, int (*)(::Display*)> holder_{nullptr, XCloseDisplay};
};

const DisplayMaker kXvfb{"Xvfb", [] { return std::make_unique<XvfbDisplay>(); }};

}  // namespace

INSTANTIATE_SAVER_ON_DISPLAY(Xvfb, kXvfb);

}  // namespace tb::displaytest
