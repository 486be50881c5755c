#pragma once
// Whether a service is on the bus, asked of the bus itself: a service is
// looked for before it is called, so that asking never starts it.
#include "platform/posix/bus_handles.h"

namespace tb {

// True when `name` has an owner on `bus`; false too when the bus did not
// answer.
bool BusNameHasOwner(sd_bus* bus, const char* name);

}  // namespace tb
