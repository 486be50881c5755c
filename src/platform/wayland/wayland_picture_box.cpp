#include <algorithm>

#include "platform/clip.h"
#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

WlPictureBox::WlPictureBox(WlToolkit& tk, const PictureBoxSettings& s) : PictureBox(s), tk_(tk) {
  tk_.BoxAdded(*this);
}

WlPictureBox::~WlPictureBox() { tk_.BoxGone(*this); }

void WlPictureBox::OnPlaced() {
  if (Visible()) tk_.SceneChanged();
}

void WlPictureBox::OnResized() {
  if (Visible()) tk_.SceneChanged();
}

void WlPictureBox::OnVisibleChanged() { tk_.SceneChanged(); }

PxRect WlPictureBox::Place() {
  if (!Visible()) return {};
  Image();
  return {tk_.ToPixels(Left()), tk_.ToPixels(Top()), w_, h_};
}

// The persistent image has the box's outer size: its background colour,
// with the single-line border drawn round the edge in the foreground
// colour (a line one logical pixel wide).
ShmImage& WlPictureBox::Image() {
  if (image_) return *image_;
  w_ = std::max(1, tk_.ToPixels(Width()));
  h_ = std::max(1, tk_.ToPixels(Height()));
  image_ = tk_.NewImage(w_, h_);
  const int d = tk_.Density();
  image_->Fill(0, 0, image_->Width(), image_->Height(), OpaquePixel(Settings().back_color));
  if (BorderStyle() == 1) {
    const std::uint32_t line = OpaquePixel(Settings().fore_color);
    const int w = image_->Width(), h = image_->Height();
    image_->Fill(0, 0, w, d, line);
    image_->Fill(0, h - d, w, d, line);
    image_->Fill(0, 0, d, h, line);
    image_->Fill(w - d, 0, d, h, line);
  }
  ++content_;
  return *image_;
}

// Copies the source rectangle into the drawing area, which lies inside the
// border; what falls outside the drawing area or the picture is clipped.
// The copy is one to one: a destination larger or smaller than the source
// shows the overlapping part, not a scaled copy (the saver never scales).
void WlPictureBox::PaintPicture(const Picture& pic, float x1, float y1, float width1, float height1,
                                float x2, float y2, float width2, float height2, DWORD opcode) {
  const auto* src = dynamic_cast<const WlPicture*>(pic.get());
  if (src == nullptr || opcode != SRCCOPY) return;
  ShmImage& image = Image();
  const int d = tk_.Density();
  const int border = BorderStyle() == 1 ? 1 : 0;
  int dx = tk_.ToPixels(x1), dy = tk_.ToPixels(y1);
  int sx = tk_.ToPixels(x2), sy = tk_.ToPixels(y2);
  int w = std::min(tk_.ToPixels(width1), tk_.ToPixels(width2));
  int h = std::min(tk_.ToPixels(height1), tk_.ToPixels(height2));
  ClipSpan(dx, sx, w, w_ - 2 * border, src->WidthPx() / d);
  ClipSpan(dy, sy, h, h_ - 2 * border, src->HeightPx() / d);
  if (w <= 0 || h <= 0) return;
  const ShmImage& from = src->Image();
  for (int row = 0; row < h * d; ++row)
    std::copy_n(from.Row(sy * d + row) + sx * d, w * d, image.Row((dy + border) * d + row) + (dx + border) * d);
  ++content_;
  if (Visible()) tk_.SceneChanged();
}

std::unique_ptr<PictureBox> WlToolkit::CreatePictureBox(Form&, const PictureBoxSettings& settings) {
  return std::make_unique<WlPictureBox>(*this, settings);
}

void WlToolkit::BoxAdded(WlPictureBox& box) { boxes_.push_back(&box); }

// A box going takes its surfaces on every output along.
void WlToolkit::BoxGone(WlPictureBox& box) {
  const auto at = std::find(boxes_.begin(), boxes_.end(), &box);
  if (at == boxes_.end()) return;
  const auto layer = static_cast<std::size_t>(at - boxes_.begin());
  boxes_.erase(at);
  for (auto& o : outputs_) {
    if (layer >= o->boxes.size()) continue;
    if (o->boxes[layer].attached) o->cover_dirty = true;
    o->boxes.erase(o->boxes.begin() + static_cast<std::ptrdiff_t>(layer));
  }
  due_ = true;
}

}  // namespace tb::wl
