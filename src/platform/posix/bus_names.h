#pragma once
// A D-Bus connection, held as one; and whether a service is on the bus,
// asked of the bus itself: a service is looked for before it is called,
// so that asking never starts it.
#include <systemd/sd-bus.h>

#include <memory>

namespace tb {

// A connection, flushed and closed when it goes.
struct BusClose {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusClose>;

// A match, a call's answer or a served object, let go when it goes: held
// beside its bus and destroyed before it.
struct SlotUnref {
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using SlotPtr = std::unique_ptr<sd_bus_slot, SlotUnref>;
struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

// True when `name` has an owner on `bus`; false too when the bus did not
// answer.
bool BusNameHasOwner(sd_bus* bus, const char* name);

}  // namespace tb
