#pragma once
// GNOME Shell shows a new window that comes while its overview is open as
// a thumbnail among the others, with the top bar, search and dash around
// it: a saver started then (a person opened the overview and walked away)
// would cover nothing.
namespace tb::wl {

// Closes GNOME Shell's overview if it is open, and waits (a second at
// most) until it has gone; does nothing where no GNOME Shell answers.
void LeaveGnomeOverview();

}  // namespace tb::wl
