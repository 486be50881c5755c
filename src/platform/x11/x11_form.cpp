#include <X11/Xutil.h>

#include "platform/x11/x11_toolkit.h"

namespace tb::x11 {

namespace {

Window CreateFormWindow(X11Toolkit& tk, const FormSettings& s) {
  Display* d = tk.Dpy();
  XSetWindowAttributes attrs{};
  // No background of the server's: the toolkit paints every pixel, so the
  // window never flashes a plain colour before its first frame.
  attrs.background_pixmap = None;
  attrs.border_pixel = 0;
  // A maximized, borderless form covers the whole root window (every
  // monitor) and is placed by us, not by a window manager.
  attrs.override_redirect = (s.maximized && !s.bordered) ? True : False;
  attrs.event_mask = KeyPressMask | ButtonPressMask | PointerMotionMask | VisibilityChangeMask | ExposureMask;
  const unsigned w = s.maximized ? static_cast<unsigned>(tk.ScreenWidthPx()) : 640;
  const unsigned h = s.maximized ? static_cast<unsigned>(tk.ScreenHeightPx()) : 480;
  const Window win = XCreateWindow(d, tk.Root(), 0, 0, w, h, 0, CopyFromParent, InputOutput,
                                   CopyFromParent,
                                   CWBackPixmap | CWBorderPixel | CWOverrideRedirect | CWEventMask,
                                   &attrs);
  XStoreName(d, win, s.caption.c_str());
  XClassHint hint{const_cast<char*>("tilebounce"), const_cast<char*>("Tilebounce")};
  XSetClassHint(d, win, &hint);
  return win;
}

}  // namespace

// Under a host (a screen-saver daemon that hands us its window) the form
// is the host's window: it is drawn into, never created, moved or destroyed.
X11Form::X11Form(X11Toolkit& tk, const FormSettings& settings) : Form(settings), tk_(tk) {
  if (tk.Host() != None) {
    id_ = tk.Host();
  } else {
    owned_ = WindowRes(tk.Dpy(), CreateFormWindow(tk, settings));
    id_ = owned_.get();
  }
}

void X11Form::Cls() {
  image_.reset();
  tk_.FormImageChanged();
}

// The image itself is made when something draws into it.
HDC X11Form::hDC() { return X11Toolkit::kFormImageDC; }

Picture X11Form::Image() {
  EnsureImage();
  return image_;
}

const X11Picture& X11Form::EnsureImage(bool will_cover_all) {
  if (!image_) {
    Display* d = tk_.Dpy();
    const int w = tk_.ScreenWidthPx(), h = tk_.ScreenHeightPx();
    image_ = std::make_shared<X11Picture>(tk_.NewPixmap(w, h), w, h);
    if (will_cover_all) return *image_;
    XSetForeground(d, tk_.DrawGC(), tk_.PixelFor(Settings().back_color));
    XFillRectangle(d, image_->Id(), tk_.DrawGC(), 0, 0, static_cast<unsigned>(image_->WidthPx()),
                   static_cast<unsigned>(image_->HeightPx()));
  }
  return *image_;
}

std::unique_ptr<Form> X11Toolkit::CreateForm(const FormSettings& settings) {
  auto form = std::make_unique<X11Form>(*this, settings);
  form_ = form.get();
  errors_.Watch(form->Id());
  return form;
}

}  // namespace tb::x11
