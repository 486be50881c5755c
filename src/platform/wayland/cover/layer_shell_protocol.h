#pragma once
// wlr layer-shell, as the covers on a layer and their pointer nudge use
// it: the generated header and how its objects are destroyed.
#include "platform/wayland/wl_resources.h"
// The protocol names an argument "namespace".
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace tb::wl {

template <>
struct Destroys<zwlr_layer_shell_v1> {
  static void Of(zwlr_layer_shell_v1* p) { zwlr_layer_shell_v1_destroy(p); }
};
template <>
struct Destroys<zwlr_layer_surface_v1> {
  static void Of(zwlr_layer_surface_v1* p) { zwlr_layer_surface_v1_destroy(p); }
};

}  // namespace tb::wl
