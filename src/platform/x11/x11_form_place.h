#pragma once
// Where the form shows on X11: an override-redirect window of our own over
// the root, or the window a screen-saver daemon (XScreenSaver) hands us to
// run in as one of its display modes. Chosen once, when the display is
// opened; the rest of the backend never asks which.
#include <X11/Xlib.h>

#include <functional>
#include <memory>

#include "forms/emulated_calls.h"
#include "forms/form.h"
#include "platform/x11/x11_errors.h"

namespace tb::x11 {

class X11Toolkit;

class FormPlace {
 public:
  virtual ~FormPlace() = default;
  // The window whose size is the screen's (the root, or the host's
  // window), watched from the start for changes of it.
  virtual Window Screen() const = 0;
  // The form's window for `s`, at w x h where the window is ours to make.
  virtual Window Open(const FormSettings& s, int w, int h) = 0;
  // Shows the form's window with its first frame, which `draw_first`
  // draws in the same batch: nothing but whole frames ever shows.
  virtual void Show(const std::function<void()>& draw_first) = 0;
  virtual void Place(const EmulatedCallsToolkit::Placement& p) = 0;
  // Another window came up over a topmost form: raise it again.
  virtual void KeepOnTop() = 0;
  virtual void ApplyCursor(bool hidden) = 0;
  // The screen is now w x h: the form's window follows where it is ours.
  virtual void FollowScreen(int w, int h) = 0;
  // What copies of the screen read from.
  virtual Drawable ScreenPicture() = 0;
  // Whether a second copy on this screen must leave the first alone.
  virtual bool OneCopyPerScreen() const = 0;
};

// Our own window on `screen` of `d`; errors about it go to `errors`.
// The events the rules for giving way need selected on the root and on
// the saver's own window.
struct RuleEvents {
  long root = NoEventMask;
  long form = NoEventMask;
};

std::unique_ptr<FormPlace> OwnWindow(Display* d, int screen, XErrorLog& errors, RuleEvents rules);

// The window that `text` (the daemon's $XSCREENSAVER_WINDOW) names, if it
// is a window id and the window exists; else None.
Window HostWindow(Display* d, const char* text);
// The daemon's window `host`, drawn into through `tk` (made first).
std::unique_ptr<FormPlace> HostedWindow(X11Toolkit& tk, Window host, XErrorLog& errors);

}  // namespace tb::x11
