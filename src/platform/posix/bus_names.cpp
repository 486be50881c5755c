/*
 * Asks the bus daemon whether a name is owned.
 */
#include "platform/posix/bus_names.h"

namespace tb {

bool BusNameHasOwner(sd_bus* bus, const char* name) {
  sd_bus_message* raw = nullptr;
  int has = 0;
  const int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "NameHasOwner", nullptr, &raw, "s", name);
  // Owning the reply before the checks releases it on either outcome.
  const MessagePtr reply(raw);
  if (r < 0 || sd_bus_message_read(raw, "b", &has) < 0) has = 0;
  return has != 0;
}

}  // namespace tb
