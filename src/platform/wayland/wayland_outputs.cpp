// The outputs, and the form's cover on each output: found at start,
// followed while the saver runs.
#include <algorithm>

#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

namespace {

Output& Of(void* data) { return *static_cast<Output*>(data); }

// --- wl_output ---
void OutputGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t,
                    std::int32_t, std::int32_t, const char*, const char*, std::int32_t transform) noexcept {
  Output& o = Of(data);
  o.transform = TransformFrom(transform);
  if (!o.has_logical) {
    o.x = x;
    o.y = y;
  }
}
void OutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h,
                std::int32_t) noexcept {
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  Of(data).mode_w = w;
  Of(data).mode_h = h;
}
void OutputDone(void* data, wl_output*) noexcept { Of(data).tk->OnOutputDone(Of(data)); }
void OutputScale(void* data, wl_output*, std::int32_t factor) noexcept {
  Of(data).scale = std::clamp(factor, 1, 8);
}
void OutputName(void* data, wl_output*, const char* name) noexcept {
  if (Of(data).screen_name.empty()) Of(data).screen_name = name;
}
void OutputDescription(void*, wl_output*, const char*) {}
// Filled by name: a newer libwayland may list events of versions we
// never bind, which stay null and are never sent to us.
constexpr wl_output_listener OutputListener() {
  wl_output_listener l{};
  l.geometry = OutputGeometry;
  l.mode = OutputMode;
  l.done = OutputDone;
  l.scale = OutputScale;
  l.name = OutputName;
  l.description = OutputDescription;
  return l;
}
constexpr wl_output_listener kOutputListener = OutputListener();

// --- zxdg_output_v1: the logical rectangle, as the compositor lays it out ---
void XdgPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) noexcept {
  Output& o = Of(data);
  o.has_logical = true;
  o.x = x;
  o.y = y;
}
void XdgSize(void* data, zxdg_output_v1*, std::int32_t w, std::int32_t h) noexcept {
  Output& o = Of(data);
  o.has_logical = true;
  o.w = w;
  o.h = h;
}
void XdgDone(void*, zxdg_output_v1*) {}
void XdgName(void* data, zxdg_output_v1*, const char* name) noexcept { Of(data).screen_name = name; }
void XdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutputListener = {XdgPosition, XdgSize, XdgDone, XdgName,
                                                    XdgDescription};

void WatchXdgOutput(zxdg_output_manager_v1* manager, Output& o) {
  o.xdg.reset(zxdg_output_manager_v1_get_xdg_output(manager, o.output.get()));
  zxdg_output_v1_add_listener(o.xdg.get(), &kXdgOutputListener, &o);
}

}  // namespace

PxRect Output::Logical() const {
  const bool swap = SwapsSides(transform);
  const int seen_w = swap ? mode_h : mode_w, seen_h = swap ? mode_w : mode_h;
  // An output of scale 2 described as large as its mode is laid out in
  // its own pixels (GNOME does so unless told otherwise), while surfaces
  // on it are sized at half that, as they are everywhere: its logical
  // rectangle is the described one at the output's scale. A compositor
  // that lays outputs out in logical pixels never describes one so.
  if (has_logical && scale > 1 && w == seen_w && h == seen_h) return {x / scale, y / scale, w / scale, h / scale};
  if (has_logical) return {x, y, w, h};
  // Without xdg-output: the current mode at the output's scale, turned.
  return {x, y, seen_w / scale, seen_h / scale};
}

void WlToolkit::AddOutput(wl_registry* registry, std::uint32_t name, std::uint32_t version) {
  auto o = std::make_unique<Output>();
  o->tk = this;
  o->name = name;
  o->output.reset(BindGlobal<wl_output>(registry, name, &wl_output_interface, version, 4));
  wl_output_add_listener(o->output.get(), &kOutputListener, o.get());
  if (xdg_output_manager_) WatchXdgOutput(xdg_output_manager_.get(), *o);
  outputs_.push_back(std::move(o));
}

// Outputs found before the manager of their logical rectangles.
void WlToolkit::WatchXdgOutputs() {
  for (auto& o : outputs_)
    if (!o->xdg) WatchXdgOutput(xdg_output_manager_.get(), *o);
}

// An output that went away takes its cover and the boxes on it along.
void WlToolkit::RemoveOutput(std::uint32_t name) {
  const auto gone = std::find_if(outputs_.begin(), outputs_.end(),
                                 [name](const auto& o) { return o->name == name; });
  if (gone == outputs_.end()) return;
  if (pointer_surface_ != nullptr && pointer_surface_ == (*gone)->surface.get())
    pointer_surface_ = nullptr;
  Rule<KeyboardAwayRule>().OutputsChanged(Now());
  AskKeyboardOnAnother(gone->get());
  (*gone)->role.reset();
  LetSurfaceGoLater(std::move((*gone)->surface));
  outputs_.erase(gone);
  UpdateBounds();
  Boxes().Changed();
}

// An output is described (first) or changed: the screen is measured again,
// and once the form exists a new output gets its cover.
void WlToolkit::OnOutputDone(Output& o) {
  o.MarkDescribed();
  UpdateBounds();
  if (MainForm() != nullptr && !o.surface) CreateCover(o);
  Boxes().Changed();
}

// The cover, over the whole output, in the role the compositor offers.
// It shows nothing until the first frame.
void WlToolkit::CreateCover(Output& o) {
  Rule<KeyboardAwayRule>().OutputsChanged(Now());
  o.surface.reset(wl_compositor_create_surface(compositor_.get()));
  o.viewport.reset(wp_viewporter_get_viewport(viewporter_.get(), o.surface.get()));
  o.CoverMade();
  o.role = covers_->Make(o.surface.get(), o.output.get(), o);
}

void Output::CoverConfigured() { tk->OnCoverConfigured(*this); }
void Output::CoverClosed() { tk->OnCoverClosed(*this); }
void Output::CloseAsked() { tk->OnCloseAsked(); }

void WlToolkit::OnCoverConfigured(Output& o) {
  o.MarkConfigured();
  Boxes().Changed();
}

// The compositor took the cover away (its output is going): drop it and
// what showed on it; a new description of the output makes a new one.
void WlToolkit::OnCoverClosed(Output& o) {
  if (pointer_surface_ != nullptr && pointer_surface_ == o.surface.get()) pointer_surface_ = nullptr;
  Rule<KeyboardAwayRule>().OutputsChanged(Now());
  AskKeyboardOnAnother(&o);
  o.boxes.clear();
  o.role.reset();
  o.viewport.reset();
  LetSurfaceGoLater(std::move(o.surface));
  o.CoverGone();
}

// A cover's surface goes once the compositor has answered what was sent
// after: till then an event may still name it (the pointer leaving it),
// and libwayland keeps for good a surface that an event names after it
// went.
void WlToolkit::LetSurfaceGoLater(SurfacePtr surface) {
  if (!surface) return;
  leaving_.push_back(std::move(surface));
  leaving_answer_.reset(wl_display_sync(dpy_.get()));
  static constexpr wl_callback_listener kAnswered = {[](void* data, wl_callback*, std::uint32_t) noexcept {
    auto& tk = *static_cast<WlToolkit*>(data);
    tk.leaving_answer_.reset();
    tk.leaving_.clear();
  }};
  wl_callback_add_listener(leaving_answer_.get(), &kAnswered, this);
}

Output* WlToolkit::OutputOf(wl_surface* surface) {
  for (auto& o : outputs_)
    if (o->surface.get() == surface) return o.get();
  return nullptr;
}

}  // namespace tb::wl
