// The Wayland event loop: showing the form, reading the compositor's
// events and the signals, and waiting for the next timer deadline.
#include <poll.h>

#include <cerrno>
#include <string>

#include "platform/posix/process_support.h"
#include "platform/report.h"
#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

// The covers of the outputs that are configured show the first frame;
// any configured later show the frame after.
void WlToolkit::ShowForm(Form&) {
  shown_ = true;
  Boxes().Changed();
  DrawFrame();
  wl_display_flush(dpy_.get());
}

// Reads what is waiting without blocking. The sockets are looked at as
// InputCheckLimit allows; events already read are handled at every call.
// (A wait reads everything that woke it.)
void WlToolkit::PumpInput() {
  if (input_check_.Due(Now())) {
    const timespec zero{};
    ReadAndDispatch(&zero);
  } else {
    if (wl_display_dispatch_pending(dpy_.get()) < 0) ConnectionFailed();
    DeliverInput();
  }
}

bool WlToolkit::Wait(std::optional<Nanos> deadline) {
  if (!pending_.empty()) return true;
  timespec timeout{};
  const timespec* t = TimeLeft(deadline, Now(), timeout);
  ReadAndDispatch(t);
  input_check_.Waited(Now(), false);  // what woke it was read and handled
  return true;
}

// libwayland's way to read from a connection that other code may also
// read: announce the read, send what is buffered, wait, then read or
// cancel, exactly once. (A read announced and never read or cancelled, or
// one read after it was cancelled, blocks every later read for good.) The
// listeners run in the dispatch; the form's handlers after it.
void WlToolkit::ReadAndDispatch(const timespec* timeout) {
  wl_display* d = dpy_.get();
  while (wl_display_prepare_read(d) != 0) {
    if (wl_display_dispatch_pending(d) < 0) ConnectionFailed();
  }
  if (wl_display_flush(d) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(d);
    ConnectionFailed();
  }
  const Ready ready = PollSockets(timeout);
  if (ready.wl) {
    if (wl_display_read_events(d) < 0) ConnectionFailed();
  } else {
    wl_display_cancel_read(d);
  }
  if (wl_display_dispatch_pending(d) < 0) ConnectionFailed();
  if (ready.signal && TakeSignals(signal_fd_.get())) pending_.push_back({InputEvent::Kind::Close});
  DeliverInput();
}

// Waits up to `timeout` (nullptr: no limit; zero: only look) for the
// connection or the signal descriptor. An interrupted wait reports both
// as ready; a hang-up on the connection shows as ready and fails the read.
WlToolkit::Ready WlToolkit::PollSockets(const timespec* timeout) {
  pollfd fds[2] = {{wl_display_get_fd(dpy_.get()), POLLIN, 0}, {signal_fd_.get(), POLLIN, 0}};
  if (ppoll(fds, signal_fd_.get() >= 0 ? 2 : 1, timeout, nullptr) < 0) return {false, true};
  return {fds[0].revents != 0, fds[1].revents != 0};
}

// A call on the connection failed: the saver ends with one line. The
// compositor is gone (and with it the covers and the hidden cursor), or it
// found a fault in what we sent. A send that failed because the other end
// closed leaves no error on the connection: that is a lost connection too.
void WlToolkit::ConnectionFailed() {
  std::string error = ConnectionError(dpy_.get());
  if (error.empty()) error = kConnectionLost;
  Fatal(error);
}

std::string ConnectionError(wl_display* d) {
  const int err = wl_display_get_error(d);
  if (err == 0) return {};
  if (err != EPROTO) return kConnectionLost;
  const wl_interface* interface = nullptr;
  std::uint32_t id = 0;
  const std::uint32_t code = wl_display_get_protocol_error(d, &interface, &id);
  return "Wayland protocol error " + std::to_string(code) + " on " +
         (interface != nullptr ? interface->name : "an object") + "@" + std::to_string(id);
}

}  // namespace tb::wl
