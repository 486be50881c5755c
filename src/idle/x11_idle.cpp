// An X server with the screen-saver extension tells how long it has had
// no input; it is asked again as the watched time comes near.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "idle/idle_source.h"
#include "platform/posix/process_support.h"

namespace tb::idle {

namespace {

class X11ScreenSaver : public IdleSource {
 public:
  X11ScreenSaver(Display* dpy, unsigned seconds)
      : dpy_(dpy), info_(XScreenSaverAllocInfo()), wanted_ms_(static_cast<unsigned long>(seconds) * 1000) {}
  ~X11ScreenSaver() override {
    XFree(info_);
    XCloseDisplay(dpy_);
  }
  X11ScreenSaver(const X11ScreenSaver&) = delete;
  X11ScreenSaver& operator=(const X11ScreenSaver&) = delete;

  // (A server that goes away ends the program through Xlib's own handler.)
  bool WaitForIdle(std::string& error) override {
    for (;;) {
      if (XScreenSaverQueryInfo(dpy_, DefaultRootWindow(dpy_), info_) == 0) {
        error = "the X server did not say how long it has been idle";
        return false;
      }
      const unsigned long idle = info_->idle;
      const Nanos now = MonotonicNow();
      if (idle < wanted_ms_) armed_ = true;
      if (armed_ && idle >= wanted_ms_ && now >= not_before_) {
        armed_ = false;
        return true;
      }
      // Asked again when the time could be up, and every second while
      // waiting for input that ends an idle period already seen.
      unsigned long wait = armed_ ? wanted_ms_ - std::min(idle, wanted_ms_) : 1000;
      if (now < not_before_) wait = std::max(wait, static_cast<unsigned long>((not_before_ - now) / kMillisecond) + 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(wait, 50UL, 1000UL)));
    }
  }

  // Input while the saver ran began a new period, which starts it once it
  // has lasted the time watched.
  void SaverEnded(Nanos ran_for) override {
    armed_ = XScreenSaverQueryInfo(dpy_, DefaultRootWindow(dpy_), info_) != 0 &&
             static_cast<Nanos>(info_->idle) * kMillisecond < ran_for;
  }

  // The server counts from the last input only: the time must also have
  // passed since now. Input after now makes its idle time the smaller.
  void CountFromNow() override {
    not_before_ = MonotonicNow() + static_cast<Nanos>(wanted_ms_) * kMillisecond;
    armed_ = true;
  }

 private:
  Display* dpy_;
  XScreenSaverInfo* info_;
  unsigned long wanted_ms_;
  bool armed_ = true;
  Nanos not_before_ = 0;  // no idle period ends before this
};

}  // namespace

std::unique_ptr<IdleSource> X11Idle(unsigned seconds) {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return nullptr;
  int event_base = 0, error_base = 0;
  if (!XScreenSaverQueryExtension(dpy, &event_base, &error_base)) {
    XCloseDisplay(dpy);
    return nullptr;
  }
  return std::make_unique<X11ScreenSaver>(dpy, seconds);
}

}  // namespace tb::idle
