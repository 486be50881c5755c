// The form's window and the pictures, in the X server.

#include "platform/x11/x11_toolkit.h"

namespace tb::x11 {

HWND X11Toolkit::OpenForm(const Form& form) {
  const HWND window = place_->Open(form.Settings(), screen_w_, screen_h_);
  // The claim needs an existing window as owner; if another copy's claim holds instead,
  // PrevInstanceFound runs before this returns.
  ClaimCopySelection(static_cast<Window>(window));
  return window;
}

std::shared_ptr<PictureData> X11Toolkit::NewImage(int w, int h) {
  return std::make_shared<X11Picture>(*this, NewPixmap(w, h), w, h);
}

void X11Picture::Fill(const PxRect& r, Color c) {
  Display* d = tk_.Dpy();
  // Frame drawing shares this GC and changes its foreground, so the colour is set before each
  // fill.
  XSetForeground(d, tk_.DrawGC(), tk_.PixelFor(c));
  XFillRectangle(d, Id(), tk_.DrawGC(), r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
}

void X11Picture::CopyFrom(const PictureData& src, const PixelCopy& c) {
  const auto* from = dynamic_cast<const X11Picture*>(&src);
  if (from == nullptr) return;
  // XCopyArea needs equal depths; pixmaps from NewPixmap all have depth_.
  XCopyArea(tk_.Dpy(), from->Id(), Id(), tk_.CopyGC(), c.sx, c.sy, static_cast<unsigned>(c.w),
            static_cast<unsigned>(c.h), c.dx, c.dy);
}

}  // namespace tb::x11
