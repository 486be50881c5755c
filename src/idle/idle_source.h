#pragma once
// How tilebounce-idle learns that the session went idle: one source for
// each kind of session (GNOME, a Wayland compositor, an X server).
#include <memory>
#include <string>

#include "forms/clock.h"

namespace tb::idle {

class IdleSource {
 public:
  virtual ~IdleSource() = default;
  // Blocks until the session has been idle for the time watched, counted
  // from the last input; false, with `error` set, when the source failed
  // (the session ended).
  virtual bool WaitForIdle(std::string& error) = 0;
  // The saver ended after running for `ran_for`. The idle period that
  // started it does not start it again; one that began with input while
  // it ran starts it once it has lasted the time watched (at once, if it
  // has by now: the saver may have been slow to end).
  virtual void SaverEnded(Nanos ran_for) = 0;
  // The idle time is counted anew from now, or from input after now (an
  // inhibition held by another service just ended): WaitForIdle returns
  // once the session has been idle the time watched since then.
  virtual void CountFromNow() = 0;
};

// GNOME's idle monitor (Mutter's) on the session bus; nullptr where the
// bus has none.
std::unique_ptr<IdleSource> MutterIdle(unsigned seconds);
// The Wayland compositor's idle notifications (ext-idle-notify-v1:
// Plasma, newer wlroots compositors; else KDE's older idle protocol: sway
// 1.7); nullptr where no compositor answers or it has neither.
std::unique_ptr<IdleSource> WaylandIdle(unsigned seconds);
// The X server's screen-saver extension; nullptr where there is no X
// display or it lacks the extension.
std::unique_ptr<IdleSource> X11Idle(unsigned seconds);

}  // namespace tb::idle
