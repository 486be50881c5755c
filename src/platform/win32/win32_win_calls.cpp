// The five Windows calls, on Windows: the system's own.
#include "platform/win32/win32_toolkit.h"

namespace tb::win32 {

namespace {
// A moved picture box repaints from its own image rather than having its
// old pixels copied along: the copy would carry along whatever another box
// had drawn over it.
constexpr UINT kMoveFlags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS;
}  // namespace

BOOL Win32Toolkit::SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                                UINT uFlags) {
  return ::SetWindowPos(hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags);
}

// While locked, picture boxes that move only note it. The unlock lets the
// window repaint, places them all in one deferred batch, so the screen
// shows every move of a tick at once, and repaints what changed right then:
// left to the message queue, painting would wait behind the next tick's
// timer message for as long as ticks keep coming.
BOOL Win32Toolkit::LockWindowUpdate(HWND hWndLock) {
  locked_ = hWndLock != nullptr;
  if (locked_) locked_window_ = hWndLock;
  const BOOL ok = ::LockWindowUpdate(hWndLock);
  if (!locked_ && !deferred_moves_.Empty()) {
    HDWP batch = BeginDeferWindowPos(static_cast<int>(deferred_moves_.Size()));
    deferred_moves_.PlaceAll([&](Win32PictureBox& box) {
      const POINT p = PixelsOf(box);
      if (batch)
        batch = DeferWindowPos(batch, box.Window(), nullptr, p.x, p.y, 0, 0, kMoveFlags);
    });
    if (batch) EndDeferWindowPos(batch);
    RedrawWindow(locked_window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  return ok;
}

void Win32Toolkit::BoxMoved(Win32PictureBox& box) {
  if (locked_) {
    deferred_moves_.Add(box);
    return;
  }
  const POINT p = PixelsOf(box);
  ::SetWindowPos(box.Window(), nullptr, p.x, p.y, 0, 0, kMoveFlags);
}

POINT Win32Toolkit::PixelsOf(const Win32PictureBox& box) const {
  return {ToPixels(box.Left()), ToPixels(box.Top())};
}

int Win32Toolkit::ShowCursor(BOOL bShow) { return ::ShowCursor(bShow); }

// The form covers the virtual screen from its top-left corner, which lies
// left of or above the primary monitor when a monitor is placed there. The
// screen's context gets its origin moved to that corner, so that (0, 0)
// means the same point of the screen in the form's image and in the copy.
HDC Win32Toolkit::GetDC(HWND hWnd) {
  HDC dc = ::GetDC(hWnd);
  if (hWnd == nullptr && dc != nullptr) {
    const RECT v = VirtualScreen();
    SetWindowOrgEx(dc, -v.left, -v.top, nullptr);
  }
  return dc;
}

BOOL Win32Toolkit::BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1,
                          DWORD rop) {
  return ::BitBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, rop);
}

}  // namespace tb::win32
