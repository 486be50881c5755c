#pragma once
// The desktop portal keeps its screenshot answer per application, and
// tells a program on the host by the systemd unit it runs in. A
// launcher's scope names its application ("app-gnome-org.gnome.Console-
// 4243.scope"), and everything started from there passes for that
// application: the saver started from such a terminal would be asked
// again, under the terminal's name, and the answer would not cover it
// when it starts on idle. The portal up to 1.18 takes only reverse-DNS
// names for applications; from 1.20 on, any name in an "app-" unit
// ("tilebounce-idle" from GNOME's scope of the autostart entry's
// program, "tilebounce" from "app-tilebounce-PID.scope"). So before
// asking, a saver in any "app-" unit moves into a scope of its own that
// names no application to any portal, "tilebounce-PID.scope": one
// answer, the one kept for no application, then covers it however it
// was started.
struct sd_bus;

namespace tb::wl {

// Where the session's systemd runs (`bus` is the session bus), a process
// in a scope or service that names an application is moved into
// "tilebounce-PID.scope"; elsewhere, or if systemd refuses, it stays
// where it is.
void LeaveOtherApplicationsScope(sd_bus* bus);

// Whether some portal would take `unit` (a user unit's name) for an
// application's: "app-[LAUNCHER-]ID-…" with an ID.
bool NamesAnApplication(const char* unit);

}  // namespace tb::wl
