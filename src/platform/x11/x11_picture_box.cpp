#include <algorithm>

#include "platform/clip.h"
#include "platform/x11/x11_toolkit.h"

namespace tb::x11 {

namespace {

int AtLeastOne(int px) { return std::max(1, px); }

}  // namespace

X11PictureBox::X11PictureBox(X11Toolkit& tk, const PictureBoxSettings& s) : PictureBox(s), tk_(tk) {
  tk_.BoxAdded(*this);
}

X11PictureBox::~X11PictureBox() { tk_.BoxGone(*this); }

void X11PictureBox::OnPlaced() {
  if (Visible()) tk_.SceneChanged();
}

void X11PictureBox::OnResized() {
  if (Visible()) tk_.SceneChanged();
}

void X11PictureBox::OnVisibleChanged() { tk_.SceneChanged(); }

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
    XDrawRectangle(d, image_.get(), gc, 0, 0, static_cast<unsigned>(image_w_ - 1),
                   static_cast<unsigned>(image_h_ - 1));
  }
  return image_.get();
}

// Copies the source rectangle into the drawing area, which lies inside the
// border; what falls outside the drawing area or the picture is clipped.
// The copy is one to one: a destination larger or smaller than the source
// shows the overlapping part, not a scaled copy (the saver never scales).
void X11PictureBox::PaintPicture(const Picture& pic, float x1, float y1, float width1,
                                 float height1, float x2, float y2, float width2, float height2,
                                 DWORD opcode) {
  const auto* src = dynamic_cast<const X11Picture*>(pic.get());
  if (src == nullptr || opcode != SRCCOPY) return;
  const Pixmap image = Image();
  const int border = BorderStyle() == 1 ? 1 : 0;
  const int area_w = image_w_ - 2 * border;
  const int area_h = image_h_ - 2 * border;

  int dx = tk_.ToPixels(x1), dy = tk_.ToPixels(y1);
  int sx = tk_.ToPixels(x2), sy = tk_.ToPixels(y2);
  int w = std::min(tk_.ToPixels(width1), tk_.ToPixels(width2));
  int h = std::min(tk_.ToPixels(height1), tk_.ToPixels(height2));
  ClipSpan(dx, sx, w, area_w, src->WidthPx());
  ClipSpan(dy, sy, h, area_h, src->HeightPx());
  if (w <= 0 || h <= 0) return;
  XCopyArea(tk_.Dpy(), src->Id(), image, tk_.CopyGC(), sx, sy, static_cast<unsigned>(w),
            static_cast<unsigned>(h), dx + border, dy + border);
  if (Visible()) tk_.SceneChanged();
}

std::unique_ptr<PictureBox> X11Toolkit::CreatePictureBox(Form&, const PictureBoxSettings& settings) {
  return std::make_unique<X11PictureBox>(*this, settings);
}

}  // namespace tb::x11
