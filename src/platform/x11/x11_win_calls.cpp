// What the Windows calls the logic makes need of X11: the form's window
// placed, the cursor over it, and copies from the screen.
#include "platform/x11/x11_toolkit.h"

namespace tb::x11 {

void X11Toolkit::PlaceForm(const Placement& p) { place_->Place(p); }

void X11Toolkit::ApplyCursor() {
  if (FormId() != None) place_->ApplyCursor(CursorHidden());
}

// The copy is made in the X server. The clipped sizes fit the protocol's
// 16 bits.
bool X11Toolkit::CopyScreen(PxRect from, int x, int y) {
  const Pixmap image = Own(ImageToCopyInto(from, x, y)).Id();
  XCopyArea(dpy_.get(), place_->ScreenPicture(), image, copy_gc_.get(), from.x, from.y,
            static_cast<unsigned>(from.w), static_cast<unsigned>(from.h), x, y);
  return true;
}

}  // namespace tb::x11
