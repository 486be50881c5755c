// The compositor's globals: each is noted as offered, for the parts that
// bind their own; those every compositor offers are bound as they are
// announced (the outputs and the seat by their own parts), and dropped
// as they go.
#include <cstring>

#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

namespace {

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) noexcept {
  static_cast<WlToolkit*>(data)->OnGlobal(registry, name, interface, version);
}

void GlobalRemove(void* data, wl_registry*, std::uint32_t name) noexcept {
  static_cast<WlToolkit*>(data)->OnGlobalRemove(name);
}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

}  // namespace

// Nothing is announced here: the events arrive when the queue is dispatched, first in Open's first
// roundtrip, so offered_ is set up before any of them can reach OnGlobal.
void WlToolkit::WatchRegistry() {
  registry_.reset(wl_display_get_registry(dpy_.get()));
  offered_ = OfferedGlobals(registry_.get());
  wl_registry_add_listener(registry_.get(), &kRegistryListener, this);
}

void WlToolkit::OnGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version) {
  // Noted before any test below, so that globals not bound here still count when Open chooses the
  // cover shell.
  offered_.Announced(name, interface, version);
  const auto is = [interface](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
  // An older compositor global is left unbound; compositor_ then stays null and Missing() names
  // it.
  if (is(wl_compositor_interface) && version >= 4) {
    compositor_.reset(BindGlobal<wl_compositor>(registry, name, &wl_compositor_interface, version, 4));
  } else if (is(wl_subcompositor_interface)) {
    subcompositor_.reset(BindGlobal<wl_subcompositor>(registry, name, &wl_subcompositor_interface, version, 1));
  } else if (is(wl_shm_interface)) {
    shm_.reset(BindGlobal<wl_shm>(registry, name, &wl_shm_interface, version, 1));
  } else if (is(wp_viewporter_interface)) {
    viewporter_.reset(BindGlobal<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1));
  } else if (is(zxdg_output_manager_v1_interface)) {
    xdg_output_manager_.reset(BindGlobal<zxdg_output_manager_v1>(registry, name,
                                                                 &zxdg_output_manager_v1_interface, version, 2));
    // Globals come in any order: outputs announced earlier get their logical rectangle watched
    // now, later ones in AddOutput.
    WatchXdgOutputs();
  } else if (is(wl_seat_interface) && !seat_) {
    // One seat at a time: another announced while seat_ is held is passed over, and is not taken
    // up when the first goes.
    AddSeat(registry, name, version);
  } else if (is(wl_output_interface) && version >= 2) {
    // Version 2 brought the done event, without which OnOutputDone would never run and the output
    // would get no cover.
    AddOutput(registry, name, version);
  }
}

void WlToolkit::OnGlobalRemove(std::uint32_t name) {
  offered_.Withdrawn(name);
  // Any name but the seat's goes to RemoveOutput, which does nothing when no output bears it.
  if (name == seat_name_)
    RemoveSeat();
  else
    RemoveOutput(name);
}

}  // namespace tb::wl
