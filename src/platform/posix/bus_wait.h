#pragma once
// Waiting on a D-Bus connection for an answer or a signal: the one loop
// step that every wait on a bus is made of.
#include <poll.h>
#include <systemd/sd-bus.h>

#include <optional>
#include <span>

#include "platform/clock.h"

namespace tb {

enum class BusTurn {
  kHandled,  // a message was handled
  kWaited,   // there was none; the bus, one of the others or the clock woke the wait
  kOver,     // there was none, and the end has come
  kLost,     // the connection failed
};

// Handles one message the bus has; when it has none, waits until the bus
// (or one of `also`, whose revents it sets) has something, or `end` comes
// (a monotonic time; none: no limit), or the bus's own next timeout.
BusTurn TurnBus(sd_bus* bus, std::optional<Nanos> end, std::span<pollfd> also = {});

}  // namespace tb
