// The Wayland event loop: showing the form, reading the compositor's
// events, the signals and the session's lock, and waiting for the next
// timer deadline.
#include <string>

#include "platform/posix/process_support.h"
#include "forms/report.h"
#include "platform/wayland/read_events.h"
#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

// The covers of the outputs that are configured show the first frame;
// any configured later show the frame after.
void WlToolkit::ShowForm(Form&) {
  DrawDueFrame();
  wl_display_flush(dpy_.get());
}

// Reads what is waiting without blocking. The sockets are looked at as
// InputCheckLimit allows; events already read are handled at every call.
// (A wait reads everything that woke it.)
void WlToolkit::PumpInput() {
  if (input_check_.Due(Now())) {
    ReadAndDispatch(WaitSet::kNow);
  } else {
    if (wl_display_dispatch_pending(dpy_.get()) < 0) ConnectionFailed();
    DeliverInput();
  }
}

bool WlToolkit::Wait(std::optional<Nanos> deadline) {
  if (!pending_.empty()) return true;
  ReadAndDispatch(deadline);
  input_check_.Waited(Now(), false);  // what woke it was read and handled
  return true;
}

// Reads what the compositor sent, if `deadline` allows, and the requests
// to end (signals, the session locking: looked at after an interrupted
// wait too); the listeners run in the read, the form's handlers and the
// rules for giving way after it.
void WlToolkit::ReadAndDispatch(std::optional<Nanos> deadline) {
  constexpr std::size_t kEnds = 0;
  if (ends_wait_.Size() == 0) ends_wait_.Add(ends_.Fd());
  // The rules judge by the time this read began: a saver stopped for a
  // while may have the compositor's word waiting unread.
  const Nanos read_from = Now();
  if (!ReadEvents(dpy_.get(), deadline, ends_wait_)) ConnectionFailed();
  if (ends_wait_.Came(kEnds) != 0 || ends_wait_.Interrupted()) ends_.Woke();
  read_from_ = read_from;
  DeliverInput();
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
