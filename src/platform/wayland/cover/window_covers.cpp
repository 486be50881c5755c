// Covers as windows, each fullscreen on its output, where the compositor
// has no layer-shell (GNOME). The compositor gives such a window the
// keyboard as it does any new window, or when activated with the token
// the launcher handed over.
#include "platform/wayland/cover/cover_shell.h"

namespace tb::wl {

namespace {

CoverEvents& Of(void* data) { return *static_cast<CoverEvents*>(data); }

void XdgSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) noexcept {
  xdg_surface_ack_configure(surface, serial);
  Of(data).CoverConfigured();
}
const xdg_surface_listener kXdgSurfaceListener = {XdgSurfaceConfigure};
// The size is the output's, which the cover takes anyway.
void ToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void ToplevelClose(void* data, xdg_toplevel*) noexcept { Of(data).CloseAsked(); }
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                 ToplevelCapabilities};

void Ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {Ping};

class WindowCover : public CoverRole {
 public:
  WindowCover(xdg_surface* surface, xdg_toplevel* toplevel) : surface_(surface), toplevel_(toplevel) {}
  // A window's extent is otherwise that of its surfaces together, boxes
  // reaching past the output included, and the compositor would move
  // the window to fit that to the output.
  void SetExtent(int w, int h) override { xdg_surface_set_window_geometry(surface_.get(), 0, 0, w, h); }
  bool NeedsActivation() const override { return true; }

 private:
  Owned<xdg_surface> surface_;
  Owned<xdg_toplevel> toplevel_;  // goes first
};

class WindowShell : public CoverShell {
 public:
  explicit WindowShell(Owned<xdg_wm_base> wm_base) : wm_base_(std::move(wm_base)) {
    xdg_wm_base_add_listener(wm_base_.get(), &kWmBaseListener, nullptr);
  }

  std::unique_ptr<CoverRole> Make(wl_surface* surface, wl_output* output, CoverEvents& events) override {
    xdg_surface* xs = xdg_wm_base_get_xdg_surface(wm_base_.get(), surface);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xs);
    auto role = std::make_unique<WindowCover>(xs, toplevel);
    xdg_surface_add_listener(xs, &kXdgSurfaceListener, &events);
    xdg_toplevel_add_listener(toplevel, &kToplevelListener, &events);
    xdg_toplevel_set_title(toplevel, "tilebounce");
    xdg_toplevel_set_app_id(toplevel, "tilebounce");
    xdg_toplevel_set_fullscreen(toplevel, output);
    wl_surface_commit(surface);
    return role;
  }

  // Windows are not kept to their outputs.
  bool BoxesSpillOver() const override { return true; }

 private:
  Owned<xdg_wm_base> wm_base_;
};

}  // namespace

std::unique_ptr<CoverShell> WindowCovers(Owned<xdg_wm_base> wm_base) {
  return std::make_unique<WindowShell>(std::move(wm_base));
}

}  // namespace tb::wl
