#pragma once
// What asks the session to stay awake besides what the idle source itself
// honours: services that hold inhibitions for programs (logind's idle
// locks, GNOME's session manager, Plasma's power management) and the X
// server's suspended screen saver. Asked only
// once the session has gone idle, so never while it is busy with input.
#include <memory>
#include <vector>

namespace tb::idle {

class Inhibition {
 public:
  virtual ~Inhibition() = default;
  // True while the service holds an inhibition of idleness.
  virtual bool Held() = 0;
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

// A client of the X server holding the server's own screen saver back
// (XScreenSaverSuspend: players, browsers, games). To see it, the
// server's saver is this program's while it runs, set to come on,
// invisibly, after the same idle time; its settings before are put back
// at the end. nullptr where there is no X display, `seconds` is beyond
// the server's range, or another program already runs the server's saver.
std::unique_ptr<Inhibition> X11SaverSuspension(unsigned seconds);

// Every inhibition this session has on its buses.
std::vector<std::unique_ptr<Inhibition>> SessionInhibitions();

}  // namespace tb::idle
