#pragma once
// The window the saver draws in is gone: destroyed by another client (our
// own), or with its host (a settings dialog closed, the daemon's window
// killed), even before the form is open. The destroy is seen as an event,
// or as an error that names the window (see XErrorLog). Nothing is left to
// show, and the saver ends as on a close.
#include "platform/x11/x11_errors.h"
#include "platform/x11/x11_rule.h"

namespace tb::x11 {

class WindowGoneRule : public X11Rule {
 public:
  // Our own window's destroy comes as the root's child's.
  long RootEvents() const override { return SubstructureNotifyMask; }
  void Watch(const XErrorLog& errors) { errors_ = &errors; }
  void Saw(const XEvent& ev, const XSeen& seen) override {
    if (ev.type == DestroyNotify && (ev.xdestroywindow.window == seen.form || ev.xdestroywindow.window == seen.screen))
      GiveWayFor("its window, or its host's, was destroyed", seen.read_at);
  }
  GiveWay Verdict(Nanos read_from) override {
    if (errors_ != nullptr && errors_->WindowGone())
      GiveWayFor("the saver's window is gone (another client destroyed it)", read_from);
    return X11Rule::Verdict(read_from);
  }

 private:
  const XErrorLog* errors_ = nullptr;
};

}  // namespace tb::x11
