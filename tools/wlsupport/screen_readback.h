#pragma once
// The tests' own read-back of GNOME's screen, decoded here and not by the
// saver's code: a check must not share the code it checks (a fault in the
// saver's reader would otherwise show the same way in the picture the
// test compares against).
#include <systemd/sd-bus.h>

#include <optional>
#include <string>

#include "xvfb_support.h"

namespace tb::wltest {

using xtest::Capture;

// A client connection to the bus at `address`; nullptr if it cannot be had.
sd_bus* ConnectBus(const std::string& address);

// A PNG file as ImageMagick reads it.
std::optional<Capture> ReadPng(const std::string& path);

}  // namespace tb::wltest
