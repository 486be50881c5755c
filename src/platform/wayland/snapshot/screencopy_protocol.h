#pragma once
// wlr screencopy, as its screen source uses it: the generated header and
// how its objects are destroyed.
#include "platform/wayland/wl_resources.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace tb::wl {

template <>
struct Destroys<zwlr_screencopy_manager_v1> {
  static void Of(zwlr_screencopy_manager_v1* p) { zwlr_screencopy_manager_v1_destroy(p); }
};
template <>
struct Destroys<zwlr_screencopy_frame_v1> {
  static void Of(zwlr_screencopy_frame_v1* p) { zwlr_screencopy_frame_v1_destroy(p); }
};

}  // namespace tb::wl
