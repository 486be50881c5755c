#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

WlForm::WlForm(WlToolkit& tk, const FormSettings& settings) : Form(settings), tk_(tk) {}

void WlForm::Cls() {
  image_.reset();
  tk_.FormImageChanged();
}

// The image itself is made when something draws into it.
HDC WlForm::hDC() { return WlToolkit::kFormImageDC; }

Picture WlForm::Image() {
  EnsureImage();
  return image_;
}

ShmImage& WlForm::EnsureImage(bool will_cover_all) {
  if (!image_) {
    const PxRect screen = tk_.Bounds();
    image_ = std::make_shared<WlPicture>(tk_.NewImage(screen.w, screen.h));
    if (!will_cover_all)
      image_->Image().Fill(0, 0, image_->WidthPx(), image_->HeightPx(), OpaquePixel(Settings().back_color));
  }
  return image_->Image();
}

// The covers are made for every output at once and configured before the
// load handler runs (so that their sizes are known); they show nothing
// until the form is shown.
std::unique_ptr<Form> WlToolkit::CreateForm(const FormSettings& settings) {
  auto form = std::make_unique<WlForm>(*this, settings);
  form_ = form.get();
  empty_region_.reset(wl_compositor_create_region(compositor_.get()));
  for (auto& o : outputs_)
    if (o->described) CreateCover(*o);
  DispatchUntil(
      [this] {
        for (const auto& o : outputs_)
          if (o->surface && !o->configured) return false;
        return true;
      },
      5 * kSecond);
  return form;
}

void WlToolkit::FormImageChanged() {
  for (auto& o : outputs_) o->cover_dirty = true;
  boxes_.Changed();
}

}  // namespace tb::wl
