#pragma once
// What the compositor offers: every global it has announced and not
// withdrawn, by its interface's name. The parts of the backend that need a
// protocol of their own (a kind of cover, a screen source) bind its
// globals from here themselves, so that the core names none of them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wayland/wl_resources.h"

namespace tb::wl {

class OfferedGlobals {
 public:
  explicit OfferedGlobals(wl_registry* registry) : registry_(registry) {}

  void Announced(std::uint32_t name, const char* interface, std::uint32_t version);
  void Withdrawn(std::uint32_t name);

  bool Offers(std::string_view interface) const { return Find(interface) != nullptr; }
  // Binds the global of `interface` at the version both sides know, up
  // to `wanted`; nullptr where the compositor offers none (or only one
  // older than `least`). How T is destroyed is told where its protocol
  // is used (Destroys<T>).
  template <typename T>
  Owned<T> Bind(const wl_interface& interface, std::uint32_t wanted, std::uint32_t least = 1) const {
    const Global* g = Find(interface.name);
    if (g == nullptr || g->version < least) return nullptr;
    return Owned<T>(BindGlobal<T>(registry_, g->name, &interface, g->version, wanted));
  }

 private:
  struct Global {
    std::uint32_t name;
    std::string interface;
    std::uint32_t version;
  };
  const Global* Find(std::string_view interface) const;

  wl_registry* registry_;
  std::vector<Global> globals_;
};

}  // namespace tb::wl
