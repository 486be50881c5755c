// Opening the display: the connection, the error handlers, the screen's
// measures and twips per pixel, and the signals that unload the saver.
#include <X11/Xresource.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/posix/process_support.h"
#include "forms/report.h"
#include "platform/x11/x11_toolkit.h"

namespace tb::x11 {

namespace {

// The connection is gone: nothing more can be drawn or restored by us; the
// X server has already destroyed our window and with it the hidden cursor.
// Xlib allows no return from here, and nothing may unwind through it.
int OnXIOError(Display*) noexcept {
  Report("lost the connection to the X display");
  std::_Exit(1);
}

// Twips per pixel: 1440 / DPI, with the DPI from the Xft.dpi resource when
// it is set to a sensible value, else 96.
float DisplayTwipsPerPixel(Display* d) {
  double dpi = 96;
  if (const char* resources = XResourceManagerString(d)) {
    XrmInitialize();
    if (XrmDatabase db = XrmGetStringDatabase(resources)) {
      char* type = nullptr;
      XrmValue value{};
      if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        const double v = std::strtod(value.addr, nullptr);
        if (std::isfinite(v) && v >= 24 && v <= 1440) dpi = v;
      }
      XrmDestroyDatabase(db);
    }
  }
  return static_cast<float>(1440.0 / dpi);
}

}  // namespace

std::unique_ptr<X11Toolkit> X11Toolkit::Open(std::string command_line, std::string& error) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    error = "no X display: DISPLAY is not set";
    return nullptr;
  }
  DisplayPtr dpy(XOpenDisplay(nullptr));
  if (!dpy) {
    error = "cannot open X display \"" + Printable(name) + "\"";
    return nullptr;
  }
  Window host = None;
  if (const char* id = std::getenv("XSCREENSAVER_WINDOW"); id != nullptr && *id != '\0') {
    host = HostWindow(dpy.get(), id);
    if (host == None) {
      error = "XSCREENSAVER_WINDOW \"" + Printable(id) + "\" names no window on this display";
      return nullptr;
    }
  }
  return std::make_unique<X11Toolkit>(std::move(command_line), std::move(dpy), host);
}

X11Toolkit::X11Toolkit(std::string command_line, DisplayPtr display, Window host)
    : EmulatedCallsToolkit(std::move(command_line)), dpy_(std::move(display)), errors_(dpy_.get()) {
  Display* d = dpy_.get();
  // A protocol error is reported once and the saver goes on: the window
  // and the cursor stay under the program's control, and every exit still
  // restores them. (Xlib's default handler would end the process on any
  // error.) An error that says the window we draw in is gone ends it.
  XSetIOErrorHandler(OnXIOError);
  // A write to a closed connection must reach the I/O error handler above,
  // not end the process silently.
  std::signal(SIGPIPE, SIG_IGN);

  screen_ = DefaultScreen(d);
  root_ = RootWindow(d, screen_);
  tpp_ = DisplayTwipsPerPixel(d);
  // Asked in this order: a lock or a signal first, then what the X events
  // tell.
  AddGiveWayRule(ends_.Lock());
  AddGiveWayRule(ends_.Signals());
  rules_.Get<WindowGoneRule>().Watch(errors_);
  RuleEvents events;
  rules_.Each([&](X11Rule& rule) {
    AddGiveWayRule(rule);
    events.root |= rule.RootEvents();
    events.form |= rule.FormEvents();
  });
  place_ = host != None ? HostedWindow(*this, host, errors_) : OwnWindow(d, screen_, errors_, events);
  // The screen is the place's: its size, and its depth and visual for our
  // pictures (a host's window may differ from the root in both).
  XWindowAttributes a{};
  XGetWindowAttributes(d, place_->Screen(), &a);
  screen_w_ = a.width;
  screen_h_ = a.height;
  depth_ = a.depth;
  visual_ = a.visual;

  XGCValues values{};
  values.subwindow_mode = IncludeInferiors;
  values.graphics_exposures = False;
  // The GCs serve our pictures, of depth_: made for a drawable of that
  // depth.
  const PixmapRes of_depth(d, XCreatePixmap(d, root_, 1, 1, static_cast<unsigned>(depth_)));
  copy_gc_ = GCRes(d, XCreateGC(d, of_depth.get(), GCSubwindowMode | GCGraphicsExposures, &values));
  draw_gc_ = GCRes(d, XCreateGC(d, of_depth.get(), GCGraphicsExposures, &values));
  shift_gc_ = GCRes(d, XCreateGC(d, of_depth.get(), GCGraphicsExposures, &values));
}

X11Toolkit::~X11Toolkit() {
  // The pixmaps are gone with the form and its boxes, the window goes now;
  // send their destruction before the connection closes. A host may have
  // destroyed its window, and our tiles in it, already: errors here say
  // nothing worth telling.
  place_.reset();
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XSync(dpy_.get(), False);
}


PixmapRes X11Toolkit::NewPixmap(int w, int h) {
  RequireImageSize(w, h);
  Display* d = dpy_.get();
  return PixmapRes(d, XCreatePixmap(d, root_, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                    static_cast<unsigned>(depth_)));
}

unsigned long X11Toolkit::PixelFor(Color c) const {
  const auto channel = [](unsigned long mask, unsigned value) -> unsigned long {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1UL) == 0) ++shift;
    int bits = 0;
    while (((mask >> (shift + bits)) & 1UL) != 0) ++bits;
    const unsigned long scaled = bits >= 8 ? (value << (bits - 8)) : (value >> (8 - bits));
    return (scaled << shift) & mask;
  };
  if (visual_->c_class != TrueColor && visual_->c_class != DirectColor) {
    const unsigned luminance = ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
    return luminance >= 3 * 128 ? WhitePixel(dpy_.get(), screen_) : BlackPixel(dpy_.get(), screen_);
  }
  return channel(visual_->red_mask, (c >> 16) & 0xFF) | channel(visual_->green_mask, (c >> 8) & 0xFF) |
         channel(visual_->blue_mask, c & 0xFF);
}

}  // namespace tb::x11
