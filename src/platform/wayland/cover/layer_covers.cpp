// Covers as layer surfaces on the overlay layer: anchored to every edge
// of their output, over panels and windows alike, taking the keyboard
// once seen (wlroots compositors, KWin).
#include "platform/wayland/cover/layer_covers.h"

#include "platform/wayland/cover/layer_shell_protocol.h"
#include "platform/wayland/cover/pointer_nudge.h"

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

class LayerShell;

class LayerCover : public CoverRole {
 public:
  LayerCover(zwlr_layer_surface_v1* layer, wl_surface* surface, LayerShell& shell, wl_output* output)
      : layer_(layer), surface_(surface), shell_(shell), output_(output) {}
  // Anchored to every edge, it is as large as its output.
  void SetExtent(int, int) override {}
  void Shown() override;
  // It asks for the keyboard only once the saver is seen: a compositor
  // that shows its lock screen and no cover of ours must not hand our
  // cover the keys typed into the lock (sway 1.10 would).
  bool Seen() override {
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_.get(), 1);
    wl_surface_commit(surface_);
    return true;
  }

 private:
  Owned<zwlr_layer_surface_v1> layer_;
  wl_surface* surface_;
  LayerShell& shell_;
  wl_output* output_;
};

class LayerShell : public CoverShell {
 public:
  LayerShell(Owned<zwlr_layer_shell_v1> shell, Owned<wl_compositor> compositor, Owned<wl_shm> shm, Cut cut,
             const char* name)
      : shell_(std::move(shell)), compositor_(std::move(compositor)), shm_(std::move(shm)), cut_(cut), name_(name) {}
  const char* Name() const override { return name_; }

  std::unique_ptr<CoverRole> Make(wl_surface* surface, wl_output* output, CoverEvents& events) override {
    zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
        shell_.get(), surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "tilebounce");
    auto role = std::make_unique<LayerCover>(layer, surface, *this, output);
    zwlr_layer_surface_v1_add_listener(layer, &kLayerListener, &events);
    zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer, 0);  // until seen
    wl_surface_commit(surface);
    return role;
  }

  Cut BoxCut() const override { return cut_; }

  // A cover on `output` has just shown.
  void NudgePointer(wl_output* output) {
    if (compositor_ && shm_)
      nudge_ = std::make_unique<PointerNudge>(shell_.get(), compositor_.get(), shm_.get(), output);
  }

 private:
  Owned<zwlr_layer_shell_v1> shell_;
  Owned<wl_compositor> compositor_;
  Owned<wl_shm> shm_;
  Cut cut_;
  const char* name_;
  std::unique_ptr<PointerNudge> nudge_;
};

// Shown under a pointer that rests, the cover may not have had the
// pointer's enter: the compositor is nudged into looking again.
void LayerCover::Shown() { shell_.NudgePointer(output_); }

}  // namespace

std::unique_ptr<CoverShell> MakeLayerCovers(const OfferedGlobals& offered, CoverShell::Cut cut, const char* name) {
  auto shell = offered.Bind<zwlr_layer_shell_v1>(zwlr_layer_shell_v1_interface, 1);
  if (!shell) return nullptr;
  return std::make_unique<LayerShell>(std::move(shell), offered.Bind<wl_compositor>(wl_compositor_interface, 4),
                                      offered.Bind<wl_shm>(wl_shm_interface, 1), cut, name);
}

// wlroots' software renderer up to 0.15 ignores where a viewport's source
// starts: a box shows a part of its picture through a buffer of its own.
std::unique_ptr<CoverShell> LayerCovers(const OfferedGlobals& offered) {
  return MakeLayerCovers(offered, CoverShell::Cut::kPartBuffer, "layer-shell surfaces on the overlay layer");
}

}  // namespace tb::wl
