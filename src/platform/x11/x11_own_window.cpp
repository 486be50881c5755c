// The form in a window of our own: it covers the root (every monitor), is
// placed and stacked by us, takes the keyboard, hides the cursor over
// itself, and copies the screen from the root with every window on it.
#include <X11/Xutil.h>
#include <unistd.h>

#include <string>

#include "platform/x11/x11_form_place.h"
#include "platform/x11/x_resources.h"

namespace tb::x11 {

namespace {

class Own : public FormPlace {
 public:
  Own(Display* d, int screen, XErrorLog& errors, RuleEvents rules)
      : d_(d), root_(RootWindow(d, screen)), errors_(errors), rules_(rules) {
    // Follow the root's size, and see other top-level windows being mapped
    // (to stay above them).
    XSelectInput(d, root_, StructureNotifyMask | SubstructureNotifyMask | rules.root);
    const char nothing[1] = {0};
    const PixmapRes empty(d, XCreateBitmapFromData(d, root_, nothing, 1, 1));
    XColor black{};
    blank_cursor_ = CursorRes(d, XCreatePixmapCursor(d, empty.get(), empty.get(), &black, &black, 0, 0));
  }

  Window Screen() const override { return root_; }

  Window Open(const FormSettings& s, int w, int h) override {
    XSetWindowAttributes attrs{};
    // No background of the server's: the toolkit paints every pixel, so
    // the window never flashes a plain colour before its first frame.
    attrs.background_pixmap = None;
    attrs.border_pixel = 0;
    // A maximized, borderless form covers the whole root window (every
    // monitor) and is placed by us, not by a window manager.
    attrs.override_redirect = (s.maximized && !s.bordered) ? True : False;
    attrs.event_mask =
        KeyPressMask | ButtonPressMask | PointerMotionMask | VisibilityChangeMask | ExposureMask | rules_.form;
    const unsigned width = s.maximized ? static_cast<unsigned>(w) : 640;
    const unsigned height = s.maximized ? static_cast<unsigned>(h) : 480;
    window_ = WindowRes(d_, XCreateWindow(d_, root_, 0, 0, width, height, 0, CopyFromParent, InputOutput,
                                          CopyFromParent, CWBackPixmap | CWBorderPixel | CWOverrideRedirect | CWEventMask,
                                          &attrs));
    const Window win = window_.get();
    XStoreName(d_, win, s.caption.c_str());
    XClassHint hint{const_cast<char*>("tilebounce"), const_cast<char*>("Tilebounce")};
    XSetClassHint(d_, win, &hint);
    errors_.Watch(win);
    return win;
  }

  void Show(const std::function<void()>& draw_first) override {
    XMapRaised(d_, window_.get());
    draw_first();
    GrabKeyboard();
  }

  // Topmost: raised now, and again whenever another window maps above it
  // or obscures it.
  void Place(const EmulatedCallsToolkit::Placement& p) override {
    const Window w = window_.get();
    if (p.move) XMoveWindow(d_, w, p.move->first, p.move->second);
    if (p.size) XResizeWindow(d_, w, static_cast<unsigned>(p.size->first), static_cast<unsigned>(p.size->second));
    if (p.topmost) {
      topmost_ = true;
      XRaiseWindow(d_, w);
    }
  }

  void KeepOnTop() override {
    if (topmost_ && window_) XRaiseWindow(d_, window_.get());
  }

  // The cursor is hidden only inside our own window, so when the process
  // dies for any reason the X server's clean-up of the window brings the
  // cursor back.
  void ApplyCursor(bool hidden) override {
    if (hidden)
      XDefineCursor(d_, window_.get(), blank_cursor_.get());
    else
      XUndefineCursor(d_, window_.get());
  }

  void FollowScreen(int w, int h) override {
    if (window_) XResizeWindow(d_, window_.get(), static_cast<unsigned>(w), static_cast<unsigned>(h));
  }

  Drawable ScreenPicture() override { return root_; }

  // Another copy runs on this display and screen when it owns the
  // selection named for the program and the screen (see FindPrevInstance).
  bool OneCopyPerScreen() const override { return true; }

 private:
  // Keys pressed while the saver shows belong to it, not to the
  // application beneath. Another client (a menu, a locker) may hold the
  // keyboard for a moment, so retry briefly as screen lockers do; failing
  // that, take the input focus, which is enough while the other grab lasts
  // no longer.
  void GrabKeyboard() {
    const Window w = window_.get();
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (XGrabKeyboard(d_, w, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) return;
      usleep(1000);
    }
    XSetInputFocus(d_, w, RevertToParent, CurrentTime);
  }

  Display* d_;
  Window root_;
  XErrorLog& errors_;
  RuleEvents rules_;
  CursorRes blank_cursor_;
  WindowRes window_;
  bool topmost_ = false;
};

}  // namespace

std::unique_ptr<FormPlace> OwnWindow(Display* d, int screen, XErrorLog& errors, RuleEvents rules) {
  return std::make_unique<Own>(d, screen, errors, rules);
}

}  // namespace tb::x11
