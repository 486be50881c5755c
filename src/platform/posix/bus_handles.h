#pragma once
// The one owner of sd-bus's objects: a connection, a slot (a match, a
// call's answer awaited, a served object), a message and an error, each
// let go when its handle goes; and the connections opened.
#include <systemd/sd-bus.h>

#include <memory>
#include <string>

namespace tb {

// A connection, flushed and closed when it goes.
struct BusClose {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusClose>;

// A slot, held beside its bus and destroyed before it.
struct SlotUnref {
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using SlotPtr = std::unique_ptr<sd_bus_slot, SlotUnref>;

struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

// An error a call may fill in, freed when it goes.
class BusError {
 public:
  BusError() = default;
  ~BusError() { sd_bus_error_free(&error_); }
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  sd_bus_error* get() { return &error_; }
  const sd_bus_error& operator*() const { return error_; }
  // The error's text, or "" where none was set.
  const char* Message() const { return error_.message != nullptr ? error_.message : ""; }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

// The system bus, or this user's session bus; nullptr where it cannot be
// reached.
BusPtr OpenSystemBus();
BusPtr OpenUserBus();
// A bus at `address` (a private one), joined as a client; nullptr where
// it cannot be reached.
BusPtr OpenBusAt(const std::string& address);

}  // namespace tb
