// The compositor's globals and outputs, and the form's cover on each
// output: found at start, followed while the saver runs.
#include <algorithm>
#include <cstring>

#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

namespace {

template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface,
        std::uint32_t offered, std::uint32_t wanted) {
  return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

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
const wl_output_listener kOutputListener = {OutputGeometry, OutputMode,        OutputDone,
                                            OutputScale,    OutputName, OutputDescription};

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

// --- the cover's layer surface ---
void LayerConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t,
                    std::uint32_t) noexcept {
  Of(data).tk->OnCoverConfigured(Of(data), serial);
}
void LayerClosed(void* data, zwlr_layer_surface_v1*) noexcept { Of(data).tk->OnCoverClosed(Of(data)); }
const zwlr_layer_surface_v1_listener kLayerListener = {LayerConfigure, LayerClosed};

// --- or the cover's fullscreen window ---
void XdgSurfaceConfigure(void* data, xdg_surface*, std::uint32_t serial) noexcept {
  Of(data).tk->OnCoverConfigured(Of(data), serial);
}
const xdg_surface_listener kXdgSurfaceListener = {XdgSurfaceConfigure};
// The size is the output's, which the cover takes anyway.
void ToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void ToplevelClose(void* data, xdg_toplevel*) noexcept { Of(data).tk->OnCloseAsked(); }
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                 ToplevelCapabilities};

void Ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {Ping};

void SeatCapabilities(void* data, wl_seat*, std::uint32_t caps) noexcept {
  static_cast<WlToolkit*>(data)->OnSeatCapabilities(caps);
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

void WatchXdgOutput(zxdg_output_manager_v1* manager, Output& o) {
  o.xdg.reset(zxdg_output_manager_v1_get_xdg_output(manager, o.output.get()));
  zxdg_output_v1_add_listener(o.xdg.get(), &kXdgOutputListener, &o);
}

}  // namespace

PxRect Output::Logical() const {
  const bool swap = SwapsSides(transform);
  const int seen_w = swap ? mode_h : mode_w, seen_h = swap ? mode_w : mode_h;
  // GNOME lays the outputs out in their own pixels unless told otherwise,
  // and then describes an output of scale 2 as large as its mode; its
  // windows there are sized at half that, as they are everywhere.
  if (has_logical && scale > 1 && w == seen_w && h == seen_h) return {x / scale, y / scale, w / scale, h / scale};
  if (has_logical) return {x, y, w, h};
  // Without xdg-output: the current mode at the output's scale, turned.
  return {x, y, seen_w / scale, seen_h / scale};
}

void WlToolkit::OnGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version) {
  const auto is = [interface](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
  // Plasma's own shell protocol: the compositor is KWin. (Others offer
  // some of KDE's smaller protocols too.)
  if (std::strcmp(interface, "org_kde_plasma_shell") == 0) crop_to_outputs_ = true;
  if (is(wl_compositor_interface) && version >= 4) {
    compositor_.reset(Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4));
  } else if (is(wl_subcompositor_interface)) {
    subcompositor_.reset(Bind<wl_subcompositor>(registry, name, &wl_subcompositor_interface, version, 1));
  } else if (is(wl_shm_interface)) {
    shm_.reset(Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1));
  } else if (is(zwlr_layer_shell_v1_interface)) {
    layer_shell_.reset(Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, 1));
  } else if (is(xdg_wm_base_interface)) {
    wm_base_.reset(Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1));
    xdg_wm_base_add_listener(wm_base_.get(), &kWmBaseListener, nullptr);
  } else if (is(xdg_activation_v1_interface)) {
    activation_.reset(Bind<xdg_activation_v1>(registry, name, &xdg_activation_v1_interface, version, 1));
  } else if (is(zwlr_screencopy_manager_v1_interface)) {
    // Version 2 at most: it offers shared-memory copies only, and the copy
    // may be asked for as soon as its buffer is described.
    screencopy_.reset(Bind<zwlr_screencopy_manager_v1>(registry, name,
                                                       &zwlr_screencopy_manager_v1_interface, version, 2));
  } else if (is(wp_viewporter_interface)) {
    viewporter_.reset(Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1));
  } else if (is(zxdg_output_manager_v1_interface)) {
    xdg_output_manager_.reset(Bind<zxdg_output_manager_v1>(registry, name,
                                                           &zxdg_output_manager_v1_interface, version, 2));
    for (auto& o : outputs_)
      if (!o->xdg) WatchXdgOutput(xdg_output_manager_.get(), *o);
  } else if (is(wl_seat_interface) && !seat_) {
    seat_name_ = name;
    seat_.reset(Bind<wl_seat>(registry, name, &wl_seat_interface, version, 5));
    wl_seat_add_listener(seat_.get(), &kSeatListener, this);
  } else if (is(wl_output_interface) && version >= 2) {
    auto o = std::make_unique<Output>();
    o->tk = this;
    o->name = name;
    o->output.reset(Bind<wl_output>(registry, name, &wl_output_interface, version, 4));
    wl_output_add_listener(o->output.get(), &kOutputListener, o.get());
    if (xdg_output_manager_) WatchXdgOutput(xdg_output_manager_.get(), *o);
    outputs_.push_back(std::move(o));
  }
}

// An output that went away takes its cover and the boxes on it along.
void WlToolkit::OnGlobalRemove(std::uint32_t name) {
  if (name == seat_name_) {
    pointer_.reset();
    keyboard_.reset();
    seat_.reset();
    pointer_surface_ = nullptr;
    return;
  }
  const auto gone = std::find_if(outputs_.begin(), outputs_.end(),
                                 [name](const auto& o) { return o->name == name; });
  if (gone == outputs_.end()) return;
  if (pointer_surface_ != nullptr && pointer_surface_ == (*gone)->surface.get())
    pointer_surface_ = nullptr;
  outputs_.erase(gone);
  UpdateBounds();
  Boxes().Changed();
}

// An output is described (first) or changed: the screen is measured again,
// and once the form exists a new output gets its cover.
void WlToolkit::OnOutputDone(Output& o) {
  o.described = true;
  UpdateBounds();
  if (MainForm() != nullptr && !o.surface) CreateCover(o);
  o.cover_dirty = true;
  Boxes().Changed();
}

// The cover: on the overlay layer, over the whole output, taking the
// keyboard; or, without layer-shell, a window fullscreen on the output,
// which the compositor gives the keyboard as it does a new window. It
// shows nothing until the first frame.
void WlToolkit::CreateCover(Output& o) {
  o.surface.reset(wl_compositor_create_surface(compositor_.get()));
  o.viewport.reset(wp_viewporter_get_viewport(viewporter_.get(), o.surface.get()));
  o.configured = false;
  o.mapped = false;
  o.cover_dirty = true;
  if (!layer_shell_) {
    o.xdg_surface.reset(xdg_wm_base_get_xdg_surface(wm_base_.get(), o.surface.get()));
    xdg_surface_add_listener(o.xdg_surface.get(), &kXdgSurfaceListener, &o);
    o.toplevel.reset(xdg_surface_get_toplevel(o.xdg_surface.get()));
    xdg_toplevel_add_listener(o.toplevel.get(), &kToplevelListener, &o);
    xdg_toplevel_set_title(o.toplevel.get(), "tilebounce");
    xdg_toplevel_set_app_id(o.toplevel.get(), "tilebounce");
    xdg_toplevel_set_fullscreen(o.toplevel.get(), o.output.get());
    wl_surface_commit(o.surface.get());
    return;
  }
  o.layer.reset(zwlr_layer_shell_v1_get_layer_surface(layer_shell_.get(), o.surface.get(),
                                                      o.output.get(),
                                                      ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "tilebounce"));
  zwlr_layer_surface_v1_add_listener(o.layer.get(), &kLayerListener, &o);
  zwlr_layer_surface_v1_set_anchor(o.layer.get(), ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_exclusive_zone(o.layer.get(), -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(o.layer.get(), 1);
  wl_surface_commit(o.surface.get());
}

void WlToolkit::OnCoverConfigured(Output& o, std::uint32_t serial) {
  if (o.layer)
    zwlr_layer_surface_v1_ack_configure(o.layer.get(), serial);
  else
    xdg_surface_ack_configure(o.xdg_surface.get(), serial);
  o.configured = true;
  o.cover_dirty = true;
  Boxes().Changed();
}

// The compositor took the cover away (its output is going): drop it and
// what showed on it; a new description of the output makes a new one.
void WlToolkit::OnCoverClosed(Output& o) {
  if (pointer_surface_ != nullptr && pointer_surface_ == o.surface.get()) pointer_surface_ = nullptr;
  o.boxes.clear();
  o.toplevel.reset();
  o.xdg_surface.reset();
  o.layer.reset();
  o.viewport.reset();
  o.surface.reset();
  o.configured = false;
  o.mapped = false;
}

Output* WlToolkit::OutputOf(wl_surface* surface) {
  for (auto& o : outputs_)
    if (o->surface.get() == surface) return o.get();
  return nullptr;
}

}  // namespace tb::wl
