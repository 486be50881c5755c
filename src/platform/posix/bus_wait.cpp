#include "platform/posix/bus_wait.h"

#include <algorithm>
#include <cstdint>

#include "platform/posix/process_support.h"

namespace tb {

BusTurn TurnBus(sd_bus* bus, std::optional<Nanos> end, WaitSet& others) {
  const int r = sd_bus_process(bus, nullptr);
  if (r < 0) return BusTurn::kLost;
  if (r > 0) return BusTurn::kHandled;
  if (end && MonotonicNow() >= *end) return BusTurn::kOver;
  // The bus's timeout (a call's answer overdue) is on the same clock, in
  // microseconds.
  std::optional<Nanos> until = end;
  if (std::uint64_t at = 0; sd_bus_get_timeout(bus, &at) >= 0 && at != UINT64_MAX) {
    const Nanos due = static_cast<Nanos>(at) * 1000;
    until = until ? std::min(*until, due) : due;
  }
  // What came on the bus is for the next turn's sd_bus_process to read.
  const std::size_t at = others.Add(sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)));
  others.Wait(until);
  others.DropFrom(at);
  return BusTurn::kWaited;
}

}  // namespace tb
