#include <string>

#include "platform/x11/x11_toolkit.h"

namespace tb::x11 {

namespace {

Atom CopySelection(Display* d, int screen) {
  const std::string name = "_TILEBOUNCE_S" + std::to_string(screen);
  return XInternAtom(d, name.c_str(), False);
}

}  // namespace

// Another copy runs on this display and screen when it owns the selection
// named for the program and the screen. Ownership lives in the X server
// and ends with the owner's connection, so nothing is written anywhere and
// a copy that crashed leaves nothing stale behind. This is asked before
// the form's window exists; the window claims the selection once made.
bool X11Toolkit::FindPrevInstance() {
  if (!place_->OneCopyPerScreen()) return false;
  return XGetSelectionOwner(dpy_.get(), CopySelection(dpy_.get(), screen_)) != None;
}

// The form's window claims the selection. A copy started in the same
// instant may have claimed it in between: the last claim holds, and the
// copy that finds the selection not its own ends at its load.
void X11Toolkit::ClaimCopySelection(Window form) {
  if (!place_->OneCopyPerScreen() || form == None) return;
  Display* d = dpy_.get();
  const Atom selection = CopySelection(d, screen_);
  XSetSelectionOwner(d, selection, form, CurrentTime);
  if (XGetSelectionOwner(d, selection) != form) PrevInstanceFound();
}

}  // namespace tb::x11
