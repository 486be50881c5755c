#pragma once
// xdg-shell, as the covers made of windows use it: the generated header
// and how its objects are destroyed.
#include "platform/wayland/wl_resources.h"
#include "xdg-shell-client-protocol.h"

namespace tb::wl {

template <> struct Destroys<xdg_wm_base> { static void Of(xdg_wm_base* p) { xdg_wm_base_destroy(p); } };
template <> struct Destroys<xdg_surface> { static void Of(xdg_surface* p) { xdg_surface_destroy(p); } };
template <> struct Destroys<xdg_toplevel> { static void Of(xdg_toplevel* p) { xdg_toplevel_destroy(p); } };

}  // namespace tb::wl
