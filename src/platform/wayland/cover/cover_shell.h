#pragma once
// What makes a surface an output's cover, as the compositor offers it: a
// layer surface on the overlay layer (wlr layer-shell: above everything,
// with the keyboard), or else a window fullscreen on the output
// (xdg-shell: GNOME). One kind is chosen when the saver connects
// (ChooseCoverShell); the rest of the backend does not ask which.
#include <cstdint>
#include <memory>

#include "platform/wayland/wl_resources.h"

namespace tb::wl {

// What a cover tells the backend.
class CoverEvents {
 public:
  // The compositor configured the cover (and the role acknowledged it).
  virtual void CoverConfigured() = 0;
  // The compositor took the cover away (its output is going).
  virtual void CoverClosed() = 0;
  // The user asked to close the cover.
  virtual void CloseAsked() = 0;

 protected:
  ~CoverEvents() = default;
};

// One cover's role.
class CoverRole {
 public:
  virtual ~CoverRole() = default;
  // Says how large the cover is: `w` x `h`, from its top-left corner.
  virtual void SetExtent(int w, int h) = 0;
  // True when the cover gets the keyboard only when activated with the
  // launcher's token.
  virtual bool NeedsActivation() const = 0;
};

class CoverShell {
 public:
  virtual ~CoverShell() = default;
  // Makes `surface` the cover of `output`, over all of it, and commits it;
  // what the compositor says of it goes to `events`. It shows nothing
  // until the first buffer.
  virtual std::unique_ptr<CoverRole> Make(wl_surface* surface, wl_output* output, CoverEvents& events) = 0;
  // True when the compositor does not keep a cover's subsurfaces to its
  // output: a box reaching past one output would show over the next
  // output's cover, so each box is cropped to each output.
  virtual bool BoxesSpillOver() const = 0;
};

// Layer surfaces; `on_kwin`: KWin draws subsurfaces past their output.
std::unique_ptr<CoverShell> LayerCovers(Owned<zwlr_layer_shell_v1> shell, bool on_kwin);
std::unique_ptr<CoverShell> WindowCovers(Owned<xdg_wm_base> wm_base);
// Layer surfaces where the compositor offers them, else windows; nullptr
// when it offers neither.
std::unique_ptr<CoverShell> ChooseCoverShell(Owned<zwlr_layer_shell_v1> layer_shell, Owned<xdg_wm_base> wm_base,
                                             bool on_kwin);

}  // namespace tb::wl
