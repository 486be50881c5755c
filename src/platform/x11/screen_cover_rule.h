#pragma once
// Another client made a window over the whole screen, placed without a
// window manager's say (override-redirect): a screen locker's, or the
// compositing overlay a locker draws in. Once it is mapped, the saver
// gives way. (An ordinary window a client maps over the screen is no
// locker's: the saver keeps on top of it.) The rule watches the root's
// children, as the saver's window selects SubstructureNotify there.
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

#include "forms/px_rect.h"

namespace tb::x11 {

class ScreenCoverRule {
 public:
  // A child of the root was made: `screen` is the screen's rectangle now.
  void Created(const XCreateWindowEvent& e, const PxRect& screen) {
    const bool covers = e.x <= screen.x && e.y <= screen.y && e.x + e.width >= screen.x + screen.w &&
                        e.y + e.height >= screen.y + screen.h;
    if (e.override_redirect && covers) covers_.push_back(e.window);
  }
  void Destroyed(Window w) { std::erase(covers_, w); }
  // Why the saver must give way now that `w` was mapped, or nullptr.
  const char* Mapped(Window w) const {
    return std::ranges::find(covers_, w) != covers_.end()
               ? "another client's window covers the screen (a screen locker)"
               : nullptr;
  }

 private:
  std::vector<Window> covers_;  // such windows not yet destroyed
};

}  // namespace tb::x11
