#pragma once
// Another client grabbed the pointer: a screen locker taking the screen
// grabs it, then the keyboard, which it cannot have while we hold it. The
// pointer leaves the saver's window for the grab (LeaveNotify, NotifyGrab),
// and the saver gives way at once, before the locker's retries run out.
#include "platform/x11/x11_rule.h"

namespace tb::x11 {

class PointerGrabRule : public X11Rule {
 public:
  long FormEvents() const override { return LeaveWindowMask; }
  void Saw(const XEvent& ev, const XSeen& seen) override {
    if (ev.type == LeaveNotify && ev.xcrossing.window == seen.form && ev.xcrossing.mode == NotifyGrab)
      GiveWayFor("another client grabbed the pointer (a screen locker)", seen.made_at);
  }
};

}  // namespace tb::x11
