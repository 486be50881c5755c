// Covers as layer surfaces on KDE Plasma's compositor, known by Plasma's
// own shell protocol (other compositors offer some of KDE's smaller
// protocols too, never that one). KWin 5.27 draws a buffer whose rows are
// longer than it (a part of a picture) skewed, so each box is cut from
// its picture by a viewport instead.
#include "platform/wayland/cover/layer_covers.h"

namespace tb::wl {

std::unique_ptr<CoverShell> PlasmaLayerCovers(const OfferedGlobals& offered) {
  if (!offered.Offers("org_kde_plasma_shell")) return nullptr;
  return MakeLayerCovers(offered, CoverShell::Cut::kViewport,
                         "layer-shell surfaces on the overlay layer, boxes cut by viewports (KWin)");
}

}  // namespace tb::wl
