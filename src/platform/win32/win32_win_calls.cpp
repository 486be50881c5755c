// The five Windows calls, on Windows: the system's own.
#include "platform/win32/win32_toolkit.h"

namespace tb::win32 {

BOOL Win32Toolkit::SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                                UINT uFlags) {
  return ::SetWindowPos(hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags);
}

// The system's lock; the unlock then draws the frame and puts it on the
// screen with one copy (win32_frame.cpp).
BOOL Win32Toolkit::LockDrawing(HWND hWndLock) { return ::LockWindowUpdate(hWndLock); }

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
