#pragma once
// The tests' own read-backs of KWin's and GNOME's screens, decoded here
// and not by the saver's code: a check must not share the code it checks
// (a fault in the saver's reader would otherwise show the same way in the
// picture the test compares against).
#include <optional>
#include <string>

#include "pictures.h"
#include "platform/posix/bus_handles.h"
#include "processes.h"

namespace tb::wlsupport {

using testsupport::Capture;

// Output `screen` ("Virtual-0") through KWin's ScreenShot2 interface, at
// its native resolution.
std::optional<testsupport::Capture> KWinScreen(sd_bus* bus, const std::string& screen);
// The area of `w` x `h` at (x, y) of the layout, likewise.
std::optional<testsupport::Capture> KWinArea(sd_bus* bus, int x, int y, int w, int h);

// A PNG file as ImageMagick reads it.
std::optional<testsupport::Capture> ReadPng(const std::string& path);

}  // namespace tb::wlsupport
