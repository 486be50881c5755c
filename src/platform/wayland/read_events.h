#pragma once
// Reading a Wayland connection: the one routine that waits for the
// compositor, reads what it sent and runs the listeners, for the event
// loop and for the waits at start (covers configured, screen copied).
#include <wayland-client.h>

#include <functional>
#include <optional>

#include "forms/clock.h"
#include "platform/posix/wait_set.h"

namespace tb::wl {

// Runs the listeners of what has been read already; then waits until
// `deadline` (a monotonic time; none: no limit; WaitSet::kNow: only look)
// for the connection or one of `others` (which tell what came on them
// after), reads what came on the connection and runs the listeners of
// that. False when the connection failed.
bool ReadEvents(wl_display* d, std::optional<Nanos> deadline, WaitSet& others);
inline bool ReadEvents(wl_display* d, std::optional<Nanos> deadline) {
  WaitSet none;
  return ReadEvents(d, deadline, none);
}

// Runs the listeners until `done` holds; false if the connection failed
// or `timeout` passed first.
bool DispatchUntil(wl_display* d, const std::function<bool()>& done, Nanos timeout);

}  // namespace tb::wl
