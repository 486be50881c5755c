/*
 * Does one step of a bus wait: handles a message if there is one, else sleeps in ppoll until a
 * descriptor is ready or the nearer time comes. Callers repeat it.
 */
#include "platform/posix/bus_wait.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/posix/process_support.h"

namespace tb {

BusTurn TurnBus(sd_bus* bus, std::optional<Nanos> end, std::span<pollfd> also) {
  const int r = sd_bus_process(bus, nullptr);
  if (r < 0) return BusTurn::kLost;
  if (r > 0) return BusTurn::kHandled;
  const Nanos now = MonotonicNow();
  // Checked only after sd_bus_process found nothing, so messages already waiting are handled even
  // when `end` has passed.
  if (end && now >= *end) return BusTurn::kOver;
  // The bus's timeout (a call's answer overdue) is on the same clock, in
  // microseconds.
  std::optional<Nanos> until = end;
  // UINT64_MAX is sd-bus's way of saying that it has no timeout.
  if (std::uint64_t at = 0; sd_bus_get_timeout(bus, &at) >= 0 && at != UINT64_MAX) {
    const Nanos due = static_cast<Nanos>(at) * 1000;
    until = until ? std::min(*until, due) : due;
  }
  std::vector<pollfd> fds{{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0}};
  fds.insert(fds.end(), also.begin(), also.end());
  timespec left{};
  if (ppoll(fds.data(), fds.size(), TimeLeft(until, now, left), nullptr) < 0)
    for (pollfd& fd : fds) fd.revents = 0;  // interrupted: the caller looks again
  // The bus holds entry 0, so also[0] reads its result from fds[1].
  for (std::size_t i = 0; i < also.size(); ++i) also[i].revents = fds[i + 1].revents;
  return BusTurn::kWaited;
}

}  // namespace tb
