#pragma once
// The tests' own read-backs of KWin's and GNOME's screens, decoded here
// and not by the saver's code: a check must not share the code it checks
// (a fault in the saver's reader would otherwise show the same way in the
// picture the test compares against).
#include <systemd/sd-bus.h>

#include <optional>
#include <string>

#include "xvfb_support.h"

namespace tb::wltest {

using xtest::Capture;

// A client connection to the bus at `address`; nullptr if it cannot be had.
sd_bus* ConnectBus(const std::string& address);

// Output `screen` ("Virtual-0") through KWin's ScreenShot2 interface, at
// its native resolution.
std::optional<Capture> KWinScreen(sd_bus* bus, const std::string& screen);

// A PNG file as ImageMagick reads it.
std::optional<Capture> ReadPng(const std::string& path);

}  // namespace tb::wltest
