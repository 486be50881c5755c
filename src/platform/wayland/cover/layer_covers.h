#pragma once
// Covers as layer surfaces on the overlay layer, for the kinds that are
// made of them: each box of a tile cut from its picture as `cut` says,
// the kind named `name` in the trace; nullptr where the compositor offers
// no layer-shell.
#include <memory>

#include "platform/wayland/cover/cover_shell.h"

namespace tb::wl {

std::unique_ptr<CoverShell> MakeLayerCovers(const OfferedGlobals& offered, CoverShell::Cut cut, const char* name);

}  // namespace tb::wl
