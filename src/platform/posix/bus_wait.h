#pragma once
// Waiting on a D-Bus connection for an answer or a signal: the one loop
// step that every wait on a bus is made of.
#include <systemd/sd-bus.h>

#include <optional>

#include "forms/clock.h"
#include "platform/posix/wait_set.h"

namespace tb {

enum class BusTurn {
  kHandled,  // a message was handled
  kWaited,   // there was none; the bus, one of the others or the clock woke the wait
  kOver,     // there was none, and the end has come
  kLost,     // the connection failed
};

// Handles one message the bus has; when it has none, waits until the bus
// (or one of `others`, which tell what came on them after) has something,
// or `end` comes (a monotonic time; none: no limit), or the bus's own next
// timeout.
BusTurn TurnBus(sd_bus* bus, std::optional<Nanos> end, WaitSet& others);
inline BusTurn TurnBus(sd_bus* bus, std::optional<Nanos> end) {
  WaitSet none;
  return TurnBus(bus, end, none);
}

}  // namespace tb
