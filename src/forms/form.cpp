/*
 * Keeps the form's persistent image only while it is needed: Image and EnsureImage make it, and
 * Cls drops it.
 */
#include "forms/form.h"


namespace tb {

Form::~Form() { tk_.FormGone(); }

void Form::SetEnabled(bool v) {
  // Enabling a form that is already enabled leaves the time alone, or input made before this call
  // would be dropped.
  if (v && !s_.enabled) enabled_since_ = tk_.Now();
  s_.enabled = v;
}

HWND Form::hwnd() const { return tk_.FormWindow(); }

// The image itself is made when something draws into it.
HDC Form::hDC() { return tk_.FormImageDC(); }

Picture Form::Image() {
  EnsureImage();
  return image_;
}

void Form::Cls() {
  image_.reset();
  tk_.FormImageChanged();
}

PictureData& Form::EnsureImage(bool will_cover_all) {
  if (!image_) {
    const PxRect screen = tk_.ScreenPixels();
    image_ = tk_.NewImage(screen.w, screen.h);
    if (!will_cover_all) image_->Fill({0, 0, image_->WidthPx(), image_->HeightPx()}, s_.back_color);
  }
  return *image_;
}

}  // namespace tb
