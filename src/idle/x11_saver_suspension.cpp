// Players, browsers and games on X11 ask the server to hold its own screen
// saver back (XScreenSaverSuspend), which stops the server's saver timer
// and nothing else: the idle time the server reports goes on growing. A
// third party learns of it only through that timer. So, while this
// program runs, the server's saver is set to the same idle time, with an
// input-only window of this program's as the "external" saver (nothing is
// drawn or blanked when it comes on); once the session has been idle that
// long, a server saver still off means a client holds it back. The
// server's previous settings are put back when this program ends, by a
// signal too.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "idle/inhibition.h"

namespace tb::idle {

namespace {

// The server's saver settings, as XGetScreenSaver tells them.
struct SaverSettings {
  int timeout = 0, interval = 0, prefer_blanking = 0, allow_exposures = 0;
};

void Apply(Display* d, const SaverSettings& s) {
  XSetScreenSaver(d, s.timeout, s.interval, s.prefer_blanking, s.allow_exposures);
  XSync(d, False);
}

// SIGTERM, SIGINT and SIGHUP (a service stopped, a terminal closed) put
// the settings back through a connection of their own, then end the
// program as the signal would have. Blocked here before any other thread
// exists; the saver's process gets an empty mask when it is started.
void RestoreOnSignal(std::string display, SaverSettings before) {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
  std::thread([set, display = std::move(display), before] {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) return;
    if (Display* d = XOpenDisplay(display.c_str())) {
      Apply(d, before);
      XCloseDisplay(d);
    }
    signal(sig, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
  }).detach();
}

class ServerSaverSuspended : public Inhibition {
 public:
  ServerSaverSuspended(Display* dpy, unsigned seconds, SaverSettings before)
      : dpy_(dpy), info_(XScreenSaverAllocInfo()), wanted_ms_(static_cast<unsigned long>(seconds) * 1000),
        before_(before) {}
  ~ServerSaverSuspended() override {
    Apply(dpy_, before_);
    XScreenSaverUnsetAttributes(dpy_, DefaultRootWindow(dpy_));
    XFree(info_);
    XCloseDisplay(dpy_);
  }
  ServerSaverSuspended(const ServerSaverSuspended&) = delete;
  ServerSaverSuspended& operator=(const ServerSaverSuspended&) = delete;

  // Asked once the session has been idle the time watched, when the
  // server's saver, due at the same time, has come on unless held back.
  // Its timer fires a moment after that time: a saver still off is taken
  // as held back a second after it was due. Off with time still to go, or
  // disabled, means input came since, or another program changed the
  // settings: nothing is held then.
  bool Held() override {
    for (;;) {
      if (XScreenSaverQueryInfo(dpy_, DefaultRootWindow(dpy_), info_) == 0) return false;
      if (info_->state != ScreenSaverOff || info_->til_or_since != 0) return false;
      const unsigned long due_by = wanted_ms_ + kLate;
      if (info_->idle >= due_by) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(due_by - info_->idle + 10));
    }
  }

 private:
  static constexpr unsigned long kLate = 1000;
  Display* dpy_;
  XScreenSaverInfo* info_;
  unsigned long wanted_ms_;
  SaverSettings before_;
};

}  // namespace

std::unique_ptr<Inhibition> X11SaverSuspension(unsigned seconds) {
  // The server's timeout is a 16-bit count of seconds.
  if (seconds > 32767) return nullptr;
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return nullptr;
  int event_base = 0, error_base = 0;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  const Window root = DefaultRootWindow(dpy);
  // Another program's external saver already takes the server's saver
  // (only one may): its timer is then that program's to set.
  const bool free = XScreenSaverQueryExtension(dpy, &event_base, &error_base) && info != nullptr &&
                    XScreenSaverQueryInfo(dpy, root, info) != 0 && info->kind != ScreenSaverExternal;
  XFree(info);
  if (!free) {
    XCloseDisplay(dpy);
    return nullptr;
  }
  SaverSettings before;
  XGetScreenSaver(dpy, &before.timeout, &before.interval, &before.prefer_blanking, &before.allow_exposures);
  XSetWindowAttributes none{};
  XScreenSaverSetAttributes(dpy, root, 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &none);
  RestoreOnSignal(DisplayString(dpy), before);
  // No cycling: an interval would turn the saver off and on again. The
  // server's timer, armed now, counts from now: starting this program is
  // taken as input, so that its own count and the server's agree.
  Apply(dpy, {static_cast<int>(seconds), 0, before.prefer_blanking, before.allow_exposures});
  XResetScreenSaver(dpy);
  XSync(dpy, False);
  return std::make_unique<ServerSaverSuspended>(dpy, seconds, before);
}

}  // namespace tb::idle
