// Covers as windows, each fullscreen on its output, where the compositor
// has no layer-shell (GNOME). The compositor gives such a window the
// keyboard as it does any new window, or when activated with the token
// the launcher handed over.
#include <cstdlib>
#include <string>

#include "platform/wayland/cover/cover_shell.h"
#include "platform/wayland/cover/gnome_overview.h"
#include "platform/wayland/cover/xdg_shell_protocol.h"
#include "xdg-activation-v1-client-protocol.h"

namespace tb::wl {

template <>
struct Destroys<xdg_activation_v1> {
  static void Of(xdg_activation_v1* p) { xdg_activation_v1_destroy(p); }
};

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
// Filled by name: newer wayland-protocols may list events of versions we
// never bind, which stay null and are never sent to us.
constexpr xdg_toplevel_listener ToplevelListener() {
  xdg_toplevel_listener l{};
  l.configure = ToplevelConfigure;
  l.close = ToplevelClose;
  l.configure_bounds = ToplevelBounds;
  l.wm_capabilities = ToplevelCapabilities;
  return l;
}
constexpr xdg_toplevel_listener kToplevelListener = ToplevelListener();

void Ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {Ping};

// The launcher's activation token, if it gave one: ours alone to use, and
// good for one activation, which the first cover shown takes.
class Activation {
 public:
  explicit Activation(Owned<xdg_activation_v1> activation) : activation_(std::move(activation)) {
    if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN"); token != nullptr) {
      token_ = token;
      unsetenv("XDG_ACTIVATION_TOKEN");
    }
  }
  void Activate(wl_surface* surface) {
    if (!activation_ || token_.empty()) return;
    xdg_activation_v1_activate(activation_.get(), token_.c_str(), surface);
    token_.clear();
  }

 private:
  Owned<xdg_activation_v1> activation_;
  std::string token_;
};

class WindowCover : public CoverRole {
 public:
  WindowCover(wl_surface* surface, xdg_surface* xdg, xdg_toplevel* toplevel, Activation& activation)
      : surface_(surface), xdg_(xdg), toplevel_(toplevel), activation_(activation) {}
  // A window's extent is otherwise that of its surfaces together, boxes
  // reaching past the output included, and the compositor would move
  // the window to fit that to the output.
  void SetExtent(int w, int h) override { xdg_surface_set_window_geometry(xdg_.get(), 0, 0, w, h); }
  void Shown() override { activation_.Activate(surface_); }

 private:
  wl_surface* surface_;
  Owned<xdg_surface> xdg_;
  Owned<xdg_toplevel> toplevel_;  // goes first
  Activation& activation_;
};

class WindowShell : public CoverShell {
 public:
  const char* Name() const override { return "fullscreen windows"; }
  WindowShell(Owned<xdg_wm_base> wm_base, Owned<xdg_activation_v1> activation)
      : wm_base_(std::move(wm_base)), activation_(std::move(activation)) {
    xdg_wm_base_add_listener(wm_base_.get(), &kWmBaseListener, nullptr);
  }

  std::unique_ptr<CoverRole> Make(wl_surface* surface, wl_output* output, CoverEvents& events) override {
    xdg_surface* xs = xdg_wm_base_get_xdg_surface(wm_base_.get(), surface);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xs);
    auto role = std::make_unique<WindowCover>(surface, xs, toplevel, activation_);
    xdg_surface_add_listener(xs, &kXdgSurfaceListener, &events);
    xdg_toplevel_add_listener(toplevel, &kToplevelListener, &events);
    xdg_toplevel_set_title(toplevel, "tilebounce");
    xdg_toplevel_set_app_id(toplevel, "tilebounce");
    xdg_toplevel_set_fullscreen(toplevel, output);
    wl_surface_commit(surface);
    return role;
  }

  // GNOME's overview would show the covers as thumbnails.
  void ClearTheWay() override { LeaveGnomeOverview(); }

 private:
  Owned<xdg_wm_base> wm_base_;
  Activation activation_;
};

}  // namespace

std::unique_ptr<CoverShell> WindowCovers(const OfferedGlobals& offered) {
  auto wm_base = offered.Bind<xdg_wm_base>(xdg_wm_base_interface, 1);
  if (!wm_base) return nullptr;
  return std::make_unique<WindowShell>(std::move(wm_base),
                                       offered.Bind<xdg_activation_v1>(xdg_activation_v1_interface, 1));
}

}  // namespace tb::wl
