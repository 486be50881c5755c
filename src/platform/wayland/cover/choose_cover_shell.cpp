// The one place where the covers' kind is chosen: the kinds, best first.
// A kind is a file of its own with its maker, which gives nullptr where
// the compositor does not offer its protocol.
#include "platform/wayland/cover/cover_shell.h"

namespace tb::wl {

std::unique_ptr<CoverShell> PlasmaLayerCovers(const OfferedGlobals& offered);
std::unique_ptr<CoverShell> LayerCovers(const OfferedGlobals& offered);
std::unique_ptr<CoverShell> WindowCovers(const OfferedGlobals& offered);

namespace {

struct CoverKind {
  const char* needs;  // what the compositor must offer, named (none: a compositor's variant of the next kind)
  std::unique_ptr<CoverShell> (*make)(const OfferedGlobals&);
};

constexpr CoverKind kCoverKinds[] = {
    {nullptr, PlasmaLayerCovers},
    {"wlr layer-shell (zwlr_layer_shell_v1)", LayerCovers},
    {"xdg-shell (xdg_wm_base)", WindowCovers},
};

}  // namespace

std::unique_ptr<CoverShell> ChooseCoverShell(const OfferedGlobals& offered) {
  for (const CoverKind& kind : kCoverKinds)
    if (auto shell = kind.make(offered)) return shell;
  return nullptr;
}

std::string CoverShellsNeeded() {
  std::string needs;
  for (const CoverKind& kind : kCoverKinds)
    if (kind.needs != nullptr) needs += (needs.empty() ? "" : " or ") + std::string(kind.needs);
  return needs;
}

}  // namespace tb::wl
