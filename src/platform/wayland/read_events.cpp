// libwayland's way to read from a connection that other code may also
// read: announce the read, send what is buffered, wait, then read or
// cancel, exactly once. (A read announced and never read or cancelled, or
// one read after it was cancelled, blocks every later read for good.)
#include "platform/wayland/read_events.h"

#include <poll.h>

#include <cerrno>

#include "platform/posix/process_support.h"

namespace tb::wl {

ReadOutcome ReadEvents(wl_display* d, const timespec* timeout, int also) {
  while (wl_display_prepare_read(d) != 0)
    if (wl_display_dispatch_pending(d) < 0) return {false, false};
  if (wl_display_flush(d) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(d);
    return {false, false};
  }
  // An interrupted wait reports the other descriptor as ready, so that a
  // signal is looked for; a hang-up on the connection shows as ready and
  // fails the read.
  pollfd fds[2] = {{wl_display_get_fd(d), POLLIN, 0}, {also, POLLIN, 0}};
  bool wl_ready = false, also_ready = true;
  if (ppoll(fds, also >= 0 ? 2 : 1, timeout, nullptr) >= 0) {
    wl_ready = fds[0].revents != 0;
    also_ready = also >= 0 && fds[1].revents != 0;
  }
  if (wl_ready) {
    if (wl_display_read_events(d) < 0) return {false, also_ready};
  } else {
    wl_display_cancel_read(d);
  }
  return {wl_display_dispatch_pending(d) >= 0, also_ready};
}

// Input that comes meanwhile waits in the listeners' queue for the event
// loop.
bool DispatchUntil(wl_display* d, const std::function<bool()>& done, Nanos timeout) {
  const Nanos end = MonotonicNow() + timeout;
  for (;;) {
    if (wl_display_dispatch_pending(d) < 0) return false;
    if (done()) return true;
    const Nanos now = MonotonicNow();
    if (now >= end) return false;
    timespec left{};
    if (!ReadEvents(d, TimeLeft(end, now, left)).ok) return false;
  }
}

}  // namespace tb::wl
