// The five Windows calls the logic makes, as this toolkit's own stand-ins
// on X11, with the arguments and results of the real ones.
#include "platform/clip.h"
#include "platform/x11/x11_toolkit.h"

namespace tb::x11 {

// Topmost: raise the window now and again whenever another window maps
// above it or obscures it. Place and size change unless the flags say not.
BOOL X11Toolkit::SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                              UINT uFlags) {
  Display* d = dpy_.get();
  const auto w = static_cast<Window>(hWnd);
  if (w == None) return 0;
  if (w == host_) return 1;  // the host places and stacks its own window
  if ((uFlags & SWP_NOMOVE) == 0) XMoveWindow(d, w, X, Y);
  if ((uFlags & SWP_NOSIZE) == 0 && cx > 0 && cy > 0)
    XResizeWindow(d, w, static_cast<unsigned>(cx), static_cast<unsigned>(cy));
  if (hWndInsertAfter == HWND_TOPMOST) {
    if (form_ != nullptr && w == form_->Id()) topmost_ = true;
    XRaiseWindow(d, w);
  }
  return 1;
}

// The cursor is hidden only inside our own window, so when the process
// dies for any reason the X server's clean-up of the window brings the
// cursor back.
void X11Toolkit::ApplyCursor() {
  if (form_ == nullptr || host_ != None) return;  // a host's cursor is its own
  if (CursorHidden())
    XDefineCursor(dpy_.get(), form_->Id(), blank_cursor_.get());
  else
    XUndefineCursor(dpy_.get(), form_->Id());
}

// Copies between the screen (the root with every window on it) and the
// form's persistent image, in the X server. Sizes are clipped to both
// sides first, as GDI clips: the logic passes counts of twips, larger than
// the screen in pixels, and the protocol's 16-bit sizes must not wrap.
BOOL X11Toolkit::BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1,
                        DWORD rop) {
  struct Surface {
    Drawable id;  // the form's image is made below, once the copy is known
    int w, h;
  };
  const auto size_of = [this](HDC dc) -> std::optional<Surface> {
    if (dc == kScreenDC)
      return Surface{host_ != None ? HostDesktop() : root_, screen_w_, screen_h_};
    if (dc == kFormImageDC && form_ != nullptr) return Surface{None, screen_w_, screen_h_};
    return std::nullopt;
  };
  if (rop != SRCCOPY) return 0;
  auto dst = size_of(hdc);
  auto src = size_of(hdcSrc);
  if (!dst || !src) return 0;
  ClipSpan(x, x1, cx, dst->w, src->w);
  ClipSpan(y, y1, cy, dst->h, src->h);
  if (cx <= 0 || cy <= 0) return 1;
  // A copy over the whole of a new image need not clear it first.
  const bool covers_all = x == 0 && y == 0 && cx == dst->w && cy == dst->h;
  if (hdc == kFormImageDC) {
    dst->id = form_->EnsureImage(covers_all).Id();
    FormImageChanged();
  }
  if (hdcSrc == kFormImageDC) src->id = form_->EnsureImage().Id();
  XCopyArea(dpy_.get(), src->id, dst->id, copy_gc_.get(), x1, y1, static_cast<unsigned>(cx),
            static_cast<unsigned>(cy), x, y);
  return 1;
}

}  // namespace tb::x11
