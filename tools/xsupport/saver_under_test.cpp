// The program under test: the X11 build, or the Windows build under Wine.
#include "saver_under_test.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "xvfb_support.h"

#ifndef TILEBOUNCE_TEST_WINEPREFIX
#define TILEBOUNCE_TEST_WINEPREFIX ""
#endif
#ifndef TILEBOUNCE_TEST_WINE_START
#define TILEBOUNCE_TEST_WINE_START ""
#endif

namespace tb::xsupport {

using namespace tb::testsupport;


// Wine's settings for a saver under it, where the caller's environment
// has none: the prefix the tests were set up with (else Wine would use
// ~/.wine), no debug output, and no offer to install .NET or a browser.
std::vector<std::string> WineEnv() {
  std::vector<std::string> env;
  const auto fallback = [&env](const char* name, const std::string& value) {
    if (std::getenv(name) == nullptr && !value.empty()) env.push_back(std::string(name) + "=" + value);
  };
  fallback("WINEPREFIX", TILEBOUNCE_TEST_WINEPREFIX);
  fallback("WINEDEBUG", "-all");
  fallback("WINEDLLOVERRIDES", "mscoree,mshtml=");
  return env;
}

Ms WineStartOn(const Xvfb& server) {
  if (!Program().Windows()) return 0ms;
  const std::vector<std::string> env = SaverEnvWithWine(server);
  const auto run = [&env] {
    const auto began = std::chrono::steady_clock::now();
    Process program({"/usr/lib/wine/wine64", TILEBOUNCE_TEST_WINE_START}, env, /*quiet=*/true);
    if (program.WaitExit(Patience()) != 0)
      throw std::runtime_error("wine_start.exe (" TILEBOUNCE_TEST_WINE_START ") did not run under Wine");
    return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - began);
  };
  run();  // starts Wine's server on this display
  return std::max(run(), run());
}

std::vector<std::string> SaverCommand() {
  if (Program().Windows()) return {"/usr/lib/wine/wine64", Program().windows_scr};
  return {TILEBOUNCE_BIN};
}

std::vector<std::string> SaverEnvWithWine(const Xvfb& server) {
  std::vector<std::string> env = SaverEnv(server);
  if (Program().Windows()) {
    const std::vector<std::string> wine = WineEnv();
    env.insert(env.end(), wine.begin(), wine.end());
  }
  return env;
}

std::unique_ptr<Process> StartSaver(const Xvfb& server, const std::vector<std::string>& args) {
  std::vector<std::string> argv = SaverCommand();
  argv.insert(argv.end(), args.begin(), args.end());
  return std::make_unique<Process>(argv, SaverEnvWithWine(server));
}

std::vector<std::string> SaverEnv(const Xvfb& server) {
  return {"DISPLAY=" + server.Name(), "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="};
}

}  // namespace tb::xsupport
