#pragma once
// Another client made a window over the whole screen, placed without a
// window manager's say (override-redirect): a screen locker's, or the
// compositing overlay a locker draws in. Once it is mapped, the saver
// gives way. (An ordinary window a client maps over the screen is no
// locker's: the saver keeps on top of it.) The rule watches the root's
// children.
#include <algorithm>
#include <vector>

#include "platform/x11/x11_rule.h"

namespace tb::x11 {

class ScreenCoverRule : public X11Rule {
 public:
  long RootEvents() const override { return SubstructureNotifyMask; }
  void Saw(const XEvent& ev, const XSeen& seen) override {
    switch (ev.type) {
      case CreateNotify: {
        const XCreateWindowEvent& e = ev.xcreatewindow;
        const PxRect& screen = seen.bounds;
        const bool covers = e.x <= screen.x && e.y <= screen.y && e.x + e.width >= screen.x + screen.w &&
                            e.y + e.height >= screen.y + screen.h;
        if (e.parent == seen.root && e.window != seen.form && e.override_redirect && covers)
          covers_.push_back(e.window);
        break;
      }
      case DestroyNotify:
        std::erase(covers_, ev.xdestroywindow.window);
        break;
      case MapNotify:
        if (ev.xmap.event == seen.root && std::ranges::find(covers_, ev.xmap.window) != covers_.end())
          GiveWayFor("another client's window covers the screen (a screen locker)", seen.read_at);
        break;
      default:
        break;
    }
  }

 private:
  std::vector<Window> covers_;  // such windows not yet destroyed
};

}  // namespace tb::x11
