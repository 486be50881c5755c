/*
 * Makes one blocking call to the bus and treats a failed call or an unreadable answer as no owner.
 */
#include "platform/posix/bus_names.h"

namespace tb {

bool BusNameHasOwner(sd_bus* bus, const char* name) {
  sd_bus_message* reply = nullptr;
  int has = 0;
  if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", nullptr, &reply, "s", name) < 0 ||
      sd_bus_message_read(reply, "b", &has) < 0)
    has = 0;
  // After a failed call `reply` is still null, which sd_bus_message_unref accepts.
  sd_bus_message_unref(reply);
  return has != 0;
}

}  // namespace tb
