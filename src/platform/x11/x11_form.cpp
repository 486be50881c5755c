// The form's window and the pictures, in the X server.
#include <X11/Xutil.h>

#include "platform/x11/x11_toolkit.h"

namespace tb::x11 {

// Under a host (a screen-saver daemon that hands us its window) the form
// shows in the host's window: it is drawn into, never created, moved or
// destroyed.
HWND X11Toolkit::OpenForm(const Form& form) {
  if (host_ != None) return host_;  // watched since it was opened
  const FormSettings& s = form.Settings();
  Display* d = dpy_.get();
  XSetWindowAttributes attrs{};
  // No background of the server's: the toolkit paints every pixel, so the
  // window never flashes a plain colour before its first frame.
  attrs.background_pixmap = None;
  attrs.border_pixel = 0;
  // A maximized, borderless form covers the whole root window (every
  // monitor) and is placed by us, not by a window manager.
  attrs.override_redirect = (s.maximized && !s.bordered) ? True : False;
  // The pointer leaving the window for a grab is another client grabbing
  // it: a screen locker taking the screen.
  attrs.event_mask =
      KeyPressMask | ButtonPressMask | PointerMotionMask | VisibilityChangeMask | ExposureMask | LeaveWindowMask;
  const unsigned w = s.maximized ? static_cast<unsigned>(screen_w_) : 640;
  const unsigned h = s.maximized ? static_cast<unsigned>(screen_h_) : 480;
  own_window_ = WindowRes(d, XCreateWindow(d, root_, 0, 0, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                                           CWBackPixmap | CWBorderPixel | CWOverrideRedirect | CWEventMask, &attrs));
  const Window win = own_window_.get();
  XStoreName(d, win, s.caption.c_str());
  XClassHint hint{const_cast<char*>("tilebounce"), const_cast<char*>("Tilebounce")};
  XSetClassHint(d, win, &hint);
  errors_.Watch(win);
  return win;
}

std::shared_ptr<PictureData> X11Toolkit::NewImage(int w, int h) {
  return std::make_shared<X11Picture>(*this, NewPixmap(w, h), w, h);
}

void X11Picture::Fill(const PxRect& r, Color c) {
  Display* d = tk_.Dpy();
  XSetForeground(d, tk_.DrawGC(), tk_.PixelFor(c));
  XFillRectangle(d, Id(), tk_.DrawGC(), r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
}

void X11Picture::CopyFrom(const PictureData& src, const PixelCopy& c) {
  const auto* from = dynamic_cast<const X11Picture*>(&src);
  if (from == nullptr) return;
  XCopyArea(tk_.Dpy(), from->Id(), Id(), tk_.CopyGC(), c.sx, c.sy, static_cast<unsigned>(c.w),
            static_cast<unsigned>(c.h), c.dx, c.dy);
}

}  // namespace tb::x11
