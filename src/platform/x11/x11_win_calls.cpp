// What the Windows calls the logic makes need of X11: the form's window
// placed, the cursor over it, and copies from the screen.
#include "platform/x11/x11_toolkit.h"

namespace tb::x11 {

// Topmost: raise the window now and again whenever another window maps
// above it or obscures it.
void X11Toolkit::PlaceForm(const Placement& p) {
  if (host_ != None) return;  // the host places and stacks its own window
  Display* d = dpy_.get();
  const Window w = FormId();
  if (p.move) XMoveWindow(d, w, p.move->first, p.move->second);
  if (p.size) XResizeWindow(d, w, static_cast<unsigned>(p.size->first), static_cast<unsigned>(p.size->second));
  if (p.topmost) {
    topmost_ = true;
    XRaiseWindow(d, w);
  }
}

// The cursor is hidden only inside our own window, so when the process
// dies for any reason the X server's clean-up of the window brings the
// cursor back.
void X11Toolkit::ApplyCursor() {
  if (FormId() == None || host_ != None) return;  // a host's cursor is its own
  if (CursorHidden())
    XDefineCursor(dpy_.get(), FormId(), blank_cursor_.get());
  else
    XUndefineCursor(dpy_.get(), FormId());
}

// The screen is the root with every window on it (or, under a host, the
// desktop picture the host keeps); the copy is made in the X server.
// The clipped sizes fit the protocol's 16 bits.
bool X11Toolkit::CopyScreen(PxRect from, int x, int y) {
  const Pixmap image = Own(ImageToCopyInto(from, x, y)).Id();
  XCopyArea(dpy_.get(), host_ != None ? HostDesktop() : root_, image, copy_gc_.get(), from.x, from.y,
            static_cast<unsigned>(from.w), static_cast<unsigned>(from.h), x, y);
  return true;
}

}  // namespace tb::x11
