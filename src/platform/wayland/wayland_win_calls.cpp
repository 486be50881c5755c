// The five Windows calls the logic makes, as this toolkit's own stand-ins
// on Wayland, with the arguments and results of the real ones.
#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

// The covers are on the overlay layer, over every window, from the start:
// they are topmost already and are placed by the compositor, one per
// output. Only the form's handle is known.
BOOL WlToolkit::SetWindowPos(HWND hWnd, HWND, int, int, int, int, UINT) {
  return form_ != nullptr && hWnd == form_->hwnd() ? 1 : 0;
}

// While locked, changes to the boxes are only noted; the unlock commits
// them to every output as one frame.
BOOL WlToolkit::LockWindowUpdate(HWND hWndLock) {
  locked_ = hWndLock != 0;
  if (!locked_) DrawFrame();
  return 1;
}

// The cursor's display count, as Windows keeps it: below zero, no cursor
// shows over the covers. The compositor shows its own cursor again as
// soon as the covers are gone, however the process ends.
int WlToolkit::ShowCursor(BOOL bShow) {
  cursor_count_ += bShow ? 1 : -1;
  ApplyCursor();
  return cursor_count_;
}

// Only the whole screen's context is offered (hWnd 0); any other handle
// gives no context, as GetDC reports a failure.
HDC WlToolkit::GetDC(HWND hWnd) { return hWnd == 0 ? kScreenDC : 0; }

}  // namespace tb::wl
