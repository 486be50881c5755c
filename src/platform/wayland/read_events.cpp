// libwayland's way to read from a connection that other code may also
// read: announce the read, send what is buffered, wait, then read or
// cancel, exactly once. (A read announced and never read or cancelled, or
// one read after it was cancelled, blocks every later read for good.)
#include "platform/wayland/read_events.h"

#include <cerrno>

#include "platform/posix/process_support.h"

namespace tb::wl {

bool ReadEvents(wl_display* d, std::optional<Nanos> deadline, WaitSet& others) {
  while (wl_display_prepare_read(d) != 0)
    if (wl_display_dispatch_pending(d) < 0) return false;
  if (wl_display_flush(d) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(d);
    return false;
  }
  // A hang-up on the connection shows as something come, and fails the
  // read.
  const std::size_t at = others.Add(wl_display_get_fd(d));
  others.Wait(deadline);
  const bool came = others.Came(at) != 0;
  others.DropFrom(at);
  if (came) {
    if (wl_display_read_events(d) < 0) return false;
  } else {
    wl_display_cancel_read(d);
  }
  return wl_display_dispatch_pending(d) >= 0;
}

// Input that comes meanwhile waits in the listeners' queue for the event
// loop.
bool DispatchUntil(wl_display* d, const std::function<bool()>& done, Nanos timeout) {
  const Nanos end = MonotonicNow() + timeout;
  for (;;) {
    if (wl_display_dispatch_pending(d) < 0) return false;
    if (done()) return true;
    if (MonotonicNow() >= end) return false;
    if (!ReadEvents(d, end)) return false;
  }
}

}  // namespace tb::wl
