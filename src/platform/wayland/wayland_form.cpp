// The form's covers and the pictures, in shared memory.
#include <algorithm>

#include "platform/wayland/read_events.h"
#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

HWND WlToolkit::OpenForm(const Form&) {
  pointer_time_ = FormMadeAt();
  empty_region_.reset(wl_compositor_create_region(compositor_.get()));
  for (auto& o : outputs_)
    if (o->Described()) CreateCover(*o);
  DispatchUntil(dpy_.get(),
      [this] {
        for (const auto& o : outputs_)
          if (o->surface && !o->Configured()) return false;
        return true;
      },
      5 * kSecond);
  return 1;  // the covers together are the form's one window
}

// Copies what every output shows into the form's persistent image. The
// outputs are asked for their pictures first, and the image made while
// the compositor gets them ready.
bool WlToolkit::CopyScreen(PxRect from, int x, int y) {
  // Chosen at the first copy: a copy of the saver that ends at once (one
  // runs already) never looks on the session bus.
  if (!screen_source_) {
    covers_->ClearTheWay();
    screen_source_ = ChooseScreenSource({dpy_.get(), Shm(), offered_, ends_.SignalFd()});
    if (screen_source_) Traced().Say(std::string("screen source: ") + screen_source_->Name());
  }
  ScreenRequest request{from, {0, 0, bounds_.w, bounds_.h}, density_, {},
                        OpaquePixel(MainForm()->Settings().back_color)};
  for (const auto& o : outputs_)
    if (o->Described()) request.outputs.push_back({o->output.get(), o->screen_name, OnForm(*o), o->transform});
  const auto shot = screen_source_->Ask(request);
  return shot->Place(Own(ImageToCopyInto(from, x, y)).Pixels(), {x, y, from.w, from.h});
}

void WlToolkit::BackgroundChanged() {
  for (auto& o : outputs_) o->CoverNeedsPutting();
}

void WlToolkit::BoxRemoved(std::size_t layer) {
  for (auto& o : outputs_) {
    if (layer >= o->boxes.size()) continue;
    if (o->boxes[layer].attached) o->CoverNeedsPutting();
    o->boxes.erase(o->boxes.begin() + static_cast<std::ptrdiff_t>(layer));
  }
}

std::shared_ptr<PictureData> WlToolkit::NewImage(int w, int h) {
  return std::make_shared<WlPicture>(NewShm(w, h), density_);
}

void WlPicture::Fill(const PxRect& r, Color c) {
  pixels_->Fill(r.x * d_, r.y * d_, r.w * d_, r.h * d_, OpaquePixel(c));
}

// Each pixel copied is `d_` x `d_` of the buffers'.
void WlPicture::CopyFrom(const PictureData& src, const PixelCopy& c) {
  const auto* from = dynamic_cast<const WlPicture*>(&src);
  if (from == nullptr || from->d_ != d_) return;
  const ShmImage& in = from->Pixels();
  for (int row = 0; row < c.h * d_; ++row)
    std::copy_n(in.Row(c.sy * d_ + row) + c.sx * d_, c.w * d_, pixels_->Row(c.dy * d_ + row) + c.dx * d_);
}

}  // namespace tb::wl
