// The X11 event loop: showing the form, reading input and signals, and
// waiting for the next timer deadline.
#include <unistd.h>

#include <X11/XKBlib.h>

#include <algorithm>
#include <ctime>

#include "platform/posix/input_codes.h"
#include "platform/posix/process_support.h"
#include "platform/posix/wait_set.h"
#include "platform/x11/x11_toolkit.h"

namespace tb::x11 {

Nanos X11Toolkit::Now() { return MonotonicNow(); }

void X11Toolkit::ShowForm(Form&) {
  place_->Show([this] {
    scene_.Forget();
    DrawDueFrame();
  });
  XFlush(dpy_.get());
}

// Reads what is waiting without blocking and without flushing our output
// buffer: while drawing is locked, the moves of the running tick stay
// buffered until the unlock sends them together. The connection and the
// signal descriptor are looked at as InputCheckLimit allows; events that
// Xlib has already read are handled at every call.
void X11Toolkit::PumpInput() {
  Display* d = dpy_.get();
  const Nanos read_from = Now();
  if (input_check_.Due(read_from)) {
    const Ready ready = PollSockets(WaitSet::kNow);
    if (ready.x) XEventsQueued(d, QueuedAfterReading);
    if (ready.ends) ends_.Woke();
  }
  while (XQLength(d) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
    TellRules(ev, read_from);
    Handle(ev);
  }
  AskGiveWayRules(read_from);
  RepaintExposed();
}

// Each event is judged by the rules before it is handled: a locker's
// window that maps is given way to at once, never raised over. The saver
// ends before the locker's retries run out: the locker gets the keyboard.
void X11Toolkit::TellRules(const XEvent& ev, Nanos read_from) {
  XSeen seen{root_, FormId(), place_->Screen(), FormBounds(), std::nullopt, read_from};
  if (ev.type == EnterNotify || ev.type == LeaveNotify) seen.made_at = MadeAt(ev.xcrossing.time);
  rules_.Each([&](X11Rule& rule) { rule.Saw(ev, seen); });
  AskGiveWayRules(read_from);
}

bool X11Toolkit::Wait(std::optional<Nanos> deadline) {
  Display* d = dpy_.get();
  XFlush(d);
  if (XQLength(d) > 0 || errors_.WindowGone()) return true;
  // Woken by input, the next pump reads it at once; woken by the deadline,
  // the sockets were just seen quiet and need no second look.
  const Ready ready = PollSockets(deadline);
  input_check_.Waited(Now(), ready.x || ready.ends);
  return true;
}

// Waits until `deadline` (none: no limit; WaitSet::kNow: only look) for
// the X connection or the requests to end. An interrupted wait reports
// both as ready, so that the next pump looks at them.
X11Toolkit::Ready X11Toolkit::PollSockets(std::optional<Nanos> deadline) {
  enum : std::size_t { kX, kEnds };
  if (waits_.Size() == 0) {
    waits_.Add(ConnectionNumber(dpy_.get()));
    waits_.Add(ends_.Fd());
  }
  waits_.Wait(deadline);
  if (waits_.Interrupted()) return {true, true};
  return {waits_.Came(kX) != 0, waits_.Came(kEnds) != 0};
}

void X11Toolkit::Handle(const XEvent& ev) {
  const Window form = FormId();
  switch (ev.type) {
    case KeyPress: {
      // The key as its keymap has it, unshifted, in the first layout.
      const KeySym sym = XkbKeycodeToKeysym(ev.xkey.display, static_cast<KeyCode>(ev.xkey.keycode), 0, 0);
      const KeyDown key = KeyFromKeysym(static_cast<std::uint32_t>(sym), ev.xkey.state);
      Dispatch({InputEvent::Kind::Key, key.code, key.shift, 0, 0, MadeAt(ev.xkey.time)});
      break;
    }
    case ButtonPress:
      Dispatch({InputEvent::Kind::Button, ButtonFromX(ev.xbutton.button), ShiftFromModifiers(ev.xbutton.state),
                static_cast<float>(ev.xbutton.x_root), static_cast<float>(ev.xbutton.y_root),
                MadeAt(ev.xbutton.time)});
      break;
    case MotionNotify:
      Dispatch({InputEvent::Kind::Move, 0, ShiftFromModifiers(ev.xmotion.state),
                static_cast<float>(ev.xmotion.x_root), static_cast<float>(ev.xmotion.y_root),
                MadeAt(ev.xmotion.time)});
      break;
    case Expose:
      // Another window uncovered part of ours: repainted once the run of
      // exposures is read, from the last frame drawn. An exposure from
      // before the last whole frame (as from our own map) is painted over.
      if (ev.xexpose.window == form && ev.xexpose.serial >= whole_frame_serial_) {
        const PxRect r{ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height};
        exposed_ = BoundingBox(exposed_, r);
      }
      break;
    case VisibilityNotify:
      if (ev.xvisibility.window == form && ev.xvisibility.state != VisibilityUnobscured) place_->KeepOnTop();
      break;
    case MapNotify:
      // Another window mapped over ours (a locker's the rules gave way to).
      if (ev.xmap.event == root_ && ev.xmap.window != form) place_->KeepOnTop();
      break;
    case ConfigureNotify:
      // The screen (or the host's window) changed size: a monitor added
      // or removed, a new resolution. The next reads of the screen's size
      // see it, and our own window follows so that the screen stays covered.
      if (ev.xconfigure.window == place_->Screen() &&
          (ev.xconfigure.width != screen_w_ || ev.xconfigure.height != screen_h_)) {
        screen_w_ = ev.xconfigure.width;
        screen_h_ = ev.xconfigure.height;
        place_->FollowScreen(screen_w_, screen_h_);
        Boxes().Changed();
      }
      break;
    default:
      break;
  }
}

// The server stamps input with its own clock, in milliseconds.
std::optional<Nanos> X11Toolkit::MadeAt(Time stamp) {
  return DisplayStampTime(static_cast<std::uint32_t>(stamp), FormMadeAt());
}

}  // namespace tb::x11
