#pragma once
// The saver started over a session that a locker (swaylock, through the
// session-lock protocol) holds, on a wlroots compositor.
#include "compositor.h"
#include "input_driver.h"

namespace tb::displaytest {

// Locks `c` with swaylock, starts the saver over the lock and types on
// `input` while it runs: the saver ends on its own with status 0, the
// lock still shows, and the keys went to the lock (its indicator lights
// up), none to the saver.
void ExpectASaverOverALockToGiveWay(const testsupport::Compositor& c, testsupport::InputDriver& input);

}  // namespace tb::displaytest
