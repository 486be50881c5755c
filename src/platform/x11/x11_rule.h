#pragma once
// A rule for giving way that reads the X events: it names the events it
// needs selected, and is told each event read, before the backend's own
// handling of it (which may raise the saver's window over another's).
#include <X11/Xlib.h>

#include <optional>

#include "forms/give_way_rule.h"
#include "forms/px_rect.h"

namespace tb::x11 {

// What a rule may need beside the event.
struct XSeen {
  Window root = None;
  Window form = None;    // the saver's window; None before it is made
  Window screen = None;  // the window whose size is the screen's: the root, or a host's
  PxRect bounds;         // the screen's rectangle now
  // When the event was made, from its own stamp, where it has one.
  std::optional<Nanos> made_at;
  // When it was read.
  Nanos read_at = 0;
};

class X11Rule : public GiveWayRule {
 public:
  // Selected on the root, and on the saver's own window (never on a
  // host's: its input is the host's).
  virtual long RootEvents() const { return NoEventMask; }
  virtual long FormEvents() const { return NoEventMask; }
  virtual void Saw(const XEvent& ev, const XSeen& seen) = 0;
  GiveWay Verdict(Nanos) override { return way_; }

 protected:
  void GiveWayFor(const char* why, std::optional<Nanos> at) {
    if (!way_) way_ = {why, at};
  }

 private:
  GiveWay way_;
};

}  // namespace tb::x11
