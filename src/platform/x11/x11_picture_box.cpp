/*
 * Keeps a picture box as a pixmap in the X server, made on first need and painted into from
 * X11Picture sources. The toolkit is told when a box comes, goes or changes, and copies the
 * pixmaps into the form's window as it draws a frame. Image() sets the pixel size that Place() and
 * PaintPicture() read, so both call it first.
 */
#include <algorithm>

#include "platform/clip.h"
#include "platform/x11/x11_toolkit.h"

namespace tb::x11 {

namespace {

// X refuses a pixmap of zero width or height, so a box that comes to no pixels still gets one.
int AtLeastOne(int px) { return std::max(1, px); }

}  // namespace

X11PictureBox::X11PictureBox(X11Toolkit& tk, const PictureBoxSettings& s) : PictureBox(s), tk_(tk) {
  tk_.BoxAdded(*this);
}

X11PictureBox::~X11PictureBox() { tk_.BoxGone(*this); }

void X11PictureBox::Changed() { tk_.SceneChanged(); }

PxRect X11PictureBox::Place() {
  if (!Visible()) return {};
  Image();
  return {tk_.ToPixels(Left()), tk_.ToPixels(Top()), image_w_, image_h_};
}

// The persistent image has the box's outer size: its background colour,
// with the single-line border drawn round the edge in the foreground colour.
Pixmap X11PictureBox::Image() {
  if (image_) return image_.get();
  Display* d = tk_.Dpy();
  image_w_ = AtLeastOne(tk_.ToPixels(Width()));
  image_h_ = AtLeastOne(tk_.ToPixels(Height()));
  image_ = tk_.NewPixmap(image_w_, image_h_);
  GC gc = tk_.DrawGC();
  XSetForeground(d, gc, tk_.PixelFor(Settings().back_color));
  XFillRectangle(d, image_.get(), gc, 0, 0, static_cast<unsigned>(image_w_),
                 static_cast<unsigned>(image_h_));
  if (BorderStyle() == 1) {
    XSetForeground(d, gc, tk_.PixelFor(Settings().fore_color));
    // XDrawRectangle reaches one pixel past the width and height it is given: for a box 100 pixels
    // wide, 99 puts the right edge in column 99, the last one inside the pixmap.
    XDrawRectangle(d, image_.get(), gc, 0, 0, static_cast<unsigned>(image_w_ - 1),
                   static_cast<unsigned>(image_h_ - 1));
  }
  return image_.get();
}

// Copies the source rectangle into the drawing area, in the X server.
void X11PictureBox::PaintPicture(const Picture& pic, float x1, float y1, float width1,
                                 float height1, float x2, float y2, float width2, float height2,
                                 DWORD opcode) {
  const auto* src = dynamic_cast<const X11Picture*>(pic.get());
  if (src == nullptr || opcode != SRCCOPY) return;
  const Pixmap image = Image();
  const auto c = PaintCopy(x1, y1, width1, height1, x2, y2, width2, height2, image_w_, image_h_,
                           BorderStyle() == 1, src->WidthPx(), src->HeightPx(), tk_.TwipsPerPixel());
  if (!c) return;
  XCopyArea(tk_.Dpy(), src->Id(), image, tk_.CopyGC(), c->sx, c->sy, static_cast<unsigned>(c->w),
            static_cast<unsigned>(c->h), c->dx, c->dy);
  Shown();
}

std::unique_ptr<PictureBox> X11Toolkit::CreatePictureBox(Form&, const PictureBoxSettings& settings) {
  return std::make_unique<X11PictureBox>(*this, settings);
}

}  // namespace tb::x11
