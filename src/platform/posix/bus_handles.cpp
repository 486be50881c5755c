/*
 * Opens sd-bus connections and hands each one over in an owning handle.
 */
#include "platform/posix/bus_handles.h"

namespace tb {

BusPtr OpenSystemBus() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return nullptr;
  return BusPtr(bus);
}

BusPtr OpenUserBus() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return nullptr;
  return BusPtr(bus);
}

BusPtr OpenBusAt(const std::string& address) {
  sd_bus* raw = nullptr;
  if (sd_bus_new(&raw) < 0) return nullptr;
  // Owned from here on, so a step that fails below releases the bus on return.
  BusPtr bus(raw);
  if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 || sd_bus_start(raw) < 0)
    return nullptr;
  return bus;
}

}  // namespace tb
