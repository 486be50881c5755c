#pragma once
// The program under test, started as a user would start it.
#include <memory>
#include <string>
#include <vector>

#include "patience.h"
#include "program_under_test.h"
#include "processes.h"

namespace tb::xsupport {

class Xvfb;

// The program under test (program_under_test.h) is the X11 build, or the
// Windows build under Wine (Wine's settings from the caller's environment,
// else the prefix the tests were configured with).

// Under Wine, Wine's own start on `server`: how long Wine takes there to
// run a Windows program that only opens the screen (wine_start.exe), once
// Wine's server runs there; it goes on running a few seconds after its
// last program, so the saver started next starts the same way. Zero for
// the X11 build. What the tests bound of a start is the saver's share.
testsupport::Ms WineStartOn(const Xvfb& server);

// Wine's settings where the caller's environment has none: the prefix the
// tests were set up with, no debug output.
std::vector<std::string> WineEnv();
// The environment that puts the saver on `server`, and off any Wayland
// session the tests run in.
std::vector<std::string> SaverEnv(const Xvfb& server);
// How the saver is started: its binary, or Wine and the .scr; and the
// environment that puts it on `server` (with Wine's settings under Wine).
std::vector<std::string> SaverCommand();
std::vector<std::string> SaverEnvWithWine(const Xvfb& server);
// The saver, started on `server` with `args`.
std::unique_ptr<testsupport::Process> StartSaver(const Xvfb& server, const std::vector<std::string>& args);

}  // namespace tb::xsupport
