// The one place where the covers' kind is chosen.
#include "platform/wayland/cover/cover_shell.h"

namespace tb::wl {

std::unique_ptr<CoverShell> ChooseCoverShell(Owned<zwlr_layer_shell_v1> layer_shell, Owned<xdg_wm_base> wm_base,
                                             bool on_kwin) {
  if (layer_shell) return LayerCovers(std::move(layer_shell), on_kwin);
  if (wm_base) return WindowCovers(std::move(wm_base));
  return nullptr;
}

}  // namespace tb::wl
