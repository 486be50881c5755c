#pragma once
// What asks the session to stay awake besides what the idle source itself
// honours: services that hold inhibitions for programs (logind's idle
// locks, GNOME's session manager, Plasma's power management, our own
// org.freedesktop.ScreenSaver) and the session's lock. Asked only once the
// session has gone idle, so never while it is busy with input.
#include <memory>
#include <vector>

namespace tb::idle {

class Inhibition {
 public:
  virtual ~Inhibition() = default;
  // True while the service holds an inhibition of idleness.
  virtual bool Held() = 0;
  // A descriptor that becomes readable when Held() may have changed (the
  // service told a change, or left its bus); Held() takes in what it
  // read. -1 where nothing tells the changes: Held() is then asked again
  // after a while.
  virtual int ChangeFd() const { return -1; }
};

// logind's block inhibitor locks on idle ("systemd-inhibit --what=idle"),
// from BlockInhibited on the system bus; nullptr where there is no system
// bus.
std::unique_ptr<Inhibition> LogindInhibition();
// GNOME's session manager: an inhibition with the idle flag (what
// org.freedesktop.ScreenSaver.Inhibit callers, GNOME's players and
// browsers hold, and GNOME 45 and later make of a visible window's idle
// inhibitor); nullptr where there is no session bus.
std::unique_ptr<Inhibition> GnomeSessionInhibition();
// KDE Plasma's power management: an inhibition of the screen's idle
// changes (what org.freedesktop.ScreenSaver and
// org.freedesktop.PowerManagement.Inhibit callers hold there); nullptr
// where there is no session bus.
std::unique_ptr<Inhibition> PlasmaInhibition();

// org.freedesktop.ScreenSaver's Inhibit and UnInhibit, served on the
// session bus where no desktop serves them (as on a bare X11 window
// manager or sway): browsers, film players and SDL games ask there to keep
// the session awake, and an inhibition lasts until its caller lets it go
// or leaves the bus. nullptr where there is no session bus or another
// program has the name; a desktop that asks for the name later gets it.
std::unique_ptr<Inhibition> ScreenSaverService();

// Every inhibition this session has on its buses, and the session's lock,
// which holds the saver back as long as it is up: logind's LockedHint, and
// GNOME Shell's lock, or (unless `serving_screensaver`: this program serves
// that name) the one behind org.freedesktop.ScreenSaver.
std::vector<std::unique_ptr<Inhibition>> SessionInhibitions(bool serving_screensaver);

}  // namespace tb::idle
