#pragma once
// A compositor may leave the pointer's focus where it was when a layer
// surface maps under a pointer that does not move: sway 1.10 looks for the
// surface under the pointer as the cover maps, before it has placed it.
// The cover then gets no enter, so its cursor is not hidden and the first
// click goes to the window beneath. Mapping another layer surface, once
// the cover is placed, has such a compositor look again.
//
// The nudge is one pixel, wholly transparent, takes no input nor the
// keyboard, lies on the background layer beneath every window, and is
// taken away as soon as it has been committed.
#include <memory>

#include "platform/wayland/cover/layer_shell_protocol.h"

namespace tb::wl {

class PointerNudge {
 public:
  // Nothing is made where the pixel's memory cannot be had.
  PointerNudge(zwlr_layer_shell_v1* shell, wl_compositor* compositor, wl_shm* shm, wl_output* output);
  PointerNudge(const PointerNudge&) = delete;
  PointerNudge& operator=(const PointerNudge&) = delete;

 private:
  static void Configured(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
                         std::uint32_t) noexcept;
  static void Closed(void* data, zwlr_layer_surface_v1*) noexcept;
  void Remove();

  std::unique_ptr<ShmImage> pixel_;  // outlives the surface it was shown on
  Owned<wl_surface> surface_;
  Owned<zwlr_layer_surface_v1> layer_;
};

}  // namespace tb::wl
