/*
 * Keeps the globals in the order they were announced, dropping each by its number when withdrawn,
 * and looks them up by interface name, where the first match wins.
 */
#include "platform/wayland/offered_globals.h"

#include <algorithm>

namespace tb::wl {

void OfferedGlobals::Announced(std::uint32_t name, const char* interface, std::uint32_t version) {
  globals_.push_back({name, interface, version});
}

void OfferedGlobals::Withdrawn(std::uint32_t name) {
  std::erase_if(globals_, [name](const Global& g) { return g.name == name; });
}

// The pointer holds until the next Announced or Withdrawn, which may move the entries.
const OfferedGlobals::Global* OfferedGlobals::Find(std::string_view interface) const {
  const auto g = std::ranges::find(globals_, interface, &Global::interface);
  return g == globals_.end() ? nullptr : &*g;
}

}  // namespace tb::wl
