/*
 * Draws a picture box into an image of its own, made at first need with the background and border
 * already in it. PaintPicture copies into that image and raises content_, while Place gives the
 * rectangle it takes up on the form.
 */
#include "forms/picture_box.h"

#include <algorithm>

#include "forms/clip.h"
#include "forms/twips.h"

namespace tb {

PictureBox::PictureBox(BoxHost& toolkit, const PictureBoxSettings& settings)
    : tk_(toolkit), s_(settings) {
  tk_.BoxAdded(*this);
}

PictureBox::~PictureBox() { tk_.BoxGone(*this); }

void PictureBox::Changed() { tk_.BoxChanged(); }

PictureData& PictureBox::Image() {
  if (image_) return *image_;
  const float tpp = tk_.TwipsPerPixel();
  // A box smaller than a pixel still gets an image one pixel a side.
  image_ = tk_.NewImage(std::max(1, TwipsToPixels(Width(), tpp)), std::max(1, TwipsToPixels(Height(), tpp)));
  const int w = image_->WidthPx(), h = image_->HeightPx();
  image_->Fill({0, 0, w, h}, s_.back_color);
  if (s_.border_style == 1) {
    const Color line = s_.fore_color;
    image_->Fill({0, 0, w, 1}, line);
    image_->Fill({0, h - 1, w, 1}, line);
    image_->Fill({0, 0, 1, h}, line);
    image_->Fill({w - 1, 0, 1, h}, line);
  }
  ++content_;
  return *image_;
}

PxRect PictureBox::Place() {
  // A hidden box returns before Image(), so asking for its place makes no image.
  if (!s_.visible) return {};
  const PictureData& image = Image();
  const float tpp = tk_.TwipsPerPixel();
  return {TwipsToPixels(Left(), tpp), TwipsToPixels(Top(), tpp), image.WidthPx(), image.HeightPx()};
}

// A copy one to one into the drawing area, clipped to it and to the
// picture; only copies are painted (the saver asks for no other).
void PictureBox::PaintPicture(const Picture& pic, float x1, float y1, float width1, float height1,
                              float x2, float y2, float width2, float height2, DWORD opcode) {
  if (!pic || opcode != SRCCOPY) return;
  PictureData& image = Image();
  // With a border, a copy to (0, 0) lands at (1, 1) and an image 100 pixels wide takes at most 98
  // columns, so the lines stay whole.
  const auto c = PaintCopy(x1, y1, width1, height1, x2, y2, width2, height2, image.WidthPx(), image.HeightPx(),
                           s_.border_style == 1, pic->WidthPx(), pic->HeightPx(), tk_.TwipsPerPixel());
  if (!c) return;
  image.CopyFrom(*pic, *c);
  ++content_;
  Shown();
}

}  // namespace tb
