// Covers as layer surfaces on the overlay layer: anchored to every edge
// of their output, over panels and windows alike, taking the keyboard
// (wlroots compositors, KWin).
#include "platform/wayland/cover/cover_shell.h"

namespace tb::wl {

namespace {

CoverEvents& Of(void* data) { return *static_cast<CoverEvents*>(data); }

void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
                    std::uint32_t) noexcept {
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  Of(data).CoverConfigured();
}
void LayerClosed(void* data, zwlr_layer_surface_v1*) noexcept { Of(data).CoverClosed(); }
const zwlr_layer_surface_v1_listener kLayerListener = {LayerConfigure, LayerClosed};

class LayerCover : public CoverRole {
 public:
  explicit LayerCover(zwlr_layer_surface_v1* layer) : layer_(layer) {}
  // Anchored to every edge, it is as large as its output.
  void SetExtent(int, int) override {}

 private:
  Owned<zwlr_layer_surface_v1> layer_;
};

class LayerShell : public CoverShell {
 public:
  LayerShell(Owned<zwlr_layer_shell_v1> shell, bool on_kwin) : shell_(std::move(shell)), on_kwin_(on_kwin) {}

  std::unique_ptr<CoverRole> Make(wl_surface* surface, wl_output* output, CoverEvents& events) override {
    zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
        shell_.get(), surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "tilebounce");
    auto role = std::make_unique<LayerCover>(layer);
    zwlr_layer_surface_v1_add_listener(layer, &kLayerListener, &events);
    zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer, 1);
    wl_surface_commit(surface);
    return role;
  }

  // wlroots keeps each layer surface's subsurfaces to its output, and
  // its software renderer ignores where a cropped picture starts: the
  // whole box. KWin does not keep them so: the part on the output.
  PxRect Shown(PxRect place, PxRect output) const override { return on_kwin_ ? Intersect(place, output) : place; }

 private:
  Owned<zwlr_layer_shell_v1> shell_;
  bool on_kwin_;
};

}  // namespace

std::unique_ptr<CoverShell> LayerCovers(const OfferedGlobals& offered) {
  auto shell = offered.Bind<zwlr_layer_shell_v1>(zwlr_layer_shell_v1_interface, 1);
  if (!shell) return nullptr;
  // Plasma's own shell protocol: the compositor is KWin. (Others offer
  // some of KDE's smaller protocols too.)
  return std::make_unique<LayerShell>(std::move(shell), offered.Offers("org_kde_plasma_shell"));
}

}  // namespace tb::wl
