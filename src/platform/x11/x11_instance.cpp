#include <string>

#include "platform/x11/x11_toolkit.h"

namespace tb::x11 {

// Another copy runs on this display and screen when it owns the selection
// named for the program and the screen. Ownership lives in the X server
// and ends with the owner's connection, so nothing is written anywhere and
// a copy that crashed leaves nothing stale behind. The test claims the
// selection for our form window.
bool X11Toolkit::FindPrevInstance() {
  if (!place_->OneCopyPerScreen()) return false;
  Display* d = dpy_.get();
  const std::string name = "_TILEBOUNCE_S" + std::to_string(screen_);
  const Atom selection = XInternAtom(d, name.c_str(), False);
  const Window ours = FormId();
  bool other = XGetSelectionOwner(d, selection) != None;
  if (!other && ours != None) {
    XSetSelectionOwner(d, selection, ours, CurrentTime);
    other = XGetSelectionOwner(d, selection) != ours;
  }
  return other;
}

}  // namespace tb::x11
