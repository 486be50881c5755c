// The Windows calls that are Wayland's own here (the lock, the cursor
// count and GetDC are every emulating toolkit's, BitBlt is the snapshot's).
#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

// The covers are on the overlay layer, over every window, from the start:
// they are topmost already and are placed by the compositor, one per
// output. Only the form's handle is known.
BOOL WlToolkit::SetWindowPos(HWND hWnd, HWND, int, int, int, int, UINT) {
  return form_ != nullptr && hWnd == form_->hwnd() ? 1 : 0;
}

}  // namespace tb::wl
