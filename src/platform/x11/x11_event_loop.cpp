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
  // Nothing shows over a session that is locked (or asked to end) already.
  ReadEndRequests();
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
  if (input_check_.Due(Now())) {
    const Ready ready = PollSockets(WaitSet::kNow);
    if (ready.x) XEventsQueued(d, QueuedAfterReading);
    if (ready.ends) ReadEndRequests();
  }
  while (XQLength(d) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
    Handle(ev);
  }
  EndIfWindowGone();
  RepaintExposed();
}

void X11Toolkit::EndIfWindowGone() {
  if (errors_.WindowGone()) GiveWay("the saver's window is gone (another client destroyed it)");
}

// A signal, or the session locking, is an unload from outside.
void X11Toolkit::ReadEndRequests() {
  if (const char* why = ends_.Take()) GiveWay(why);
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
    case DestroyNotify:
      // A host's window goes with its host (a settings dialog closed, the
      // daemon's window killed), even before the form is open; our own
      // only by another client's hand.
      if (ev.xdestroywindow.window == form || ev.xdestroywindow.window == place_->Screen())
        GiveWay("its window, or its host's, was destroyed");
      screen_covers_.Destroyed(ev.xdestroywindow.window);
      break;
    case VisibilityNotify:
      if (ev.xvisibility.window == form && ev.xvisibility.state != VisibilityUnobscured) place_->KeepOnTop();
      break;
    case LeaveNotify:
      // Another client grabbed the pointer: a screen locker taking the
      // screen grabs it, then the keyboard, which it cannot have while we
      // hold it.
      if (ev.xcrossing.window == form && ev.xcrossing.mode == NotifyGrab)
        GiveWay("another client grabbed the pointer (a screen locker)");
      break;
    case CreateNotify:
      if (ev.xcreatewindow.parent == root_ && ev.xcreatewindow.window != form)
        screen_covers_.Created(ev.xcreatewindow, FormBounds());
      break;
    case MapNotify:
      if (ev.xmap.event != root_ || ev.xmap.window == form) break;
      if (const char* why = screen_covers_.Mapped(ev.xmap.window))
        GiveWay(why);
      else
        place_->KeepOnTop();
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

// The saver ends at once, before the locker's retries run out: the locker
// gets the keyboard, and its window is never raised over.
void X11Toolkit::GiveWay(const char* why) { Dispatch(CloseFor(why)); }

}  // namespace tb::x11
