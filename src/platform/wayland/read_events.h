#pragma once
// Reading a Wayland connection: the one routine that waits for the
// compositor, reads what it sent and runs the listeners, for the event
// loop and for the waits at start (covers configured, screen copied).
#include <wayland-client.h>
#include <time.h>

#include <functional>

#include "platform/clock.h"

namespace tb::wl {

struct ReadOutcome {
  bool ok = true;             // false: the connection failed
  bool also_ready = false;    // the other descriptor has something (or the wait was interrupted)
};

// Runs the listeners of what has been read already; then waits up to
// `timeout` (nullptr: no limit; zero: only look) for the connection or
// for `also` (a descriptor, if not -1), reads what came and runs the
// listeners of that.
ReadOutcome ReadEvents(wl_display* d, const timespec* timeout, int also = -1);

// Runs the listeners until `done` holds; false if the connection failed
// or `timeout` passed first.
bool DispatchUntil(wl_display* d, const std::function<bool()>& done, Nanos timeout);

}  // namespace tb::wl
