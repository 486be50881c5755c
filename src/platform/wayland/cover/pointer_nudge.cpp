/*
 * Maps a one-pixel layer surface for an instant and takes it down again. The constructor only asks
 * for the surface; the rest happens when the compositor's configure event reaches Configured,
 * which shows the pixel and removes both surfaces. Closed leads to the same removal, while pixel_
 * stays until the object itself goes.
 */
#include "platform/wayland/cover/pointer_nudge.h"

namespace tb::wl {

namespace {

// Filled by name, so a member that the header may add stays null.
constexpr zwlr_layer_surface_v1_listener NudgeListener(decltype(zwlr_layer_surface_v1_listener::configure) configured,
                                                       decltype(zwlr_layer_surface_v1_listener::closed) closed) {
  zwlr_layer_surface_v1_listener l{};
  l.configure = configured;
  l.closed = closed;
  return l;
}

}  // namespace

PointerNudge::PointerNudge(zwlr_layer_shell_v1* shell, wl_compositor* compositor, wl_shm* shm, wl_output* output)
    : pixel_(ShmImage::Create(shm, 1, 1, WL_SHM_FORMAT_ARGB8888)) {
  if (!pixel_) return;
  pixel_->Fill(0, 0, 1, 1, 0);
  surface_.reset(wl_compositor_create_surface(compositor));
  layer_.reset(zwlr_layer_shell_v1_get_layer_surface(shell, surface_.get(), output,
                                                     ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "tilebounce"));
  // Static because libwayland keeps the pointer to the listener, not a copy of it.
  static constexpr zwlr_layer_surface_v1_listener kListener = NudgeListener(Configured, Closed);
  zwlr_layer_surface_v1_add_listener(layer_.get(), &kListener, this);
  zwlr_layer_surface_v1_set_size(layer_.get(), 1, 1);
  Owned<wl_region> nothing(wl_compositor_create_region(compositor));
  wl_surface_set_input_region(surface_.get(), nothing.get());
  // The first commit must carry no buffer: it asks for the configure, and attaching the pixel
  // before that is acknowledged would be a protocol error.
  wl_surface_commit(surface_.get());
}

// Mapped and at once unmapped: the compositor looks for the pointer's
// surface at each, and finds the cover placed by then.
void PointerNudge::Configured(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
                              std::uint32_t) noexcept {
  auto& self = *static_cast<PointerNudge*>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  wl_surface_attach(self.surface_.get(), self.pixel_->Buffer(), 0, 0);
  wl_surface_commit(self.surface_.get());
  self.Remove();
}

void PointerNudge::Closed(void* data, zwlr_layer_surface_v1*) noexcept { static_cast<PointerNudge*>(data)->Remove(); }

// The layer surface goes before its surface, as the protocol asks.
void PointerNudge::Remove() {
  layer_.reset();
  surface_.reset();
}

}  // namespace tb::wl
