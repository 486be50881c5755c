#include <algorithm>

#include "platform/clip.h"
#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

WlPictureBox::WlPictureBox(WlToolkit& tk, const PictureBoxSettings& s) : PictureBox(s), tk_(tk) {
  tk_.BoxAdded(*this);
}

WlPictureBox::~WlPictureBox() { tk_.BoxGone(*this); }

void WlPictureBox::Changed() { tk_.SceneChanged(); }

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

// Copies the source rectangle into the drawing area, measured in logical
// pixels, each `Density` image pixels a side.
void WlPictureBox::PaintPicture(const Picture& pic, float x1, float y1, float width1, float height1,
                                float x2, float y2, float width2, float height2, DWORD opcode) {
  const auto* src = dynamic_cast<const WlPicture*>(pic.get());
  if (src == nullptr || opcode != SRCCOPY) return;
  ShmImage& image = Image();
  const int d = tk_.Density();
  const auto c = PaintCopy(x1, y1, width1, height1, x2, y2, width2, height2, w_, h_, BorderStyle() == 1,
                           src->WidthPx() / d, src->HeightPx() / d, WlToolkit::kTwipsPerPixel);
  if (!c) return;
  const ShmImage& from = src->Image();
  for (int row = 0; row < c->h * d; ++row)
    std::copy_n(from.Row(c->sy * d + row) + c->sx * d, c->w * d, image.Row(c->dy * d + row) + c->dx * d);
  ++content_;
  Shown();
}

std::unique_ptr<PictureBox> WlToolkit::CreatePictureBox(Form&, const PictureBoxSettings& settings) {
  return std::make_unique<WlPictureBox>(*this, settings);
}

void WlToolkit::BoxAdded(WlPictureBox& box) { boxes_.Add(box); }

// A box going takes its surfaces on every output along.
void WlToolkit::BoxGone(WlPictureBox& box) {
  const auto layer = boxes_.Remove(box);
  if (!layer) return;
  for (auto& o : outputs_) {
    if (*layer >= o->boxes.size()) continue;
    if (o->boxes[*layer].attached) o->cover_dirty = true;
    o->boxes.erase(o->boxes.begin() + static_cast<std::ptrdiff_t>(*layer));
  }
}

}  // namespace tb::wl
