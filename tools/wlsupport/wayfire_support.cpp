#include "wayfire_support.h"

#include <sys/stat.h>

namespace tb::wlsupport {

using namespace tb::testsupport;

std::string Wayfire::WhyNotHere() {
  if (!OnPath("wayfire")) return "wayfire is not installed (Debian unstable has a release that starts headless)";
  // Wayfire before 0.10 cannot render without a GPU's render node.
  if (Process({"sh", "-c", "case \"$(wayfire --version)\" in 0.[0-9].*) exit 1;; esac"}, {}, /*quiet=*/true)
          .WaitExit(10000ms) != 0)
    return "this Wayfire (before 0.10) needs a GPU to start";
  return "";
}

Wayfire::Wayfire(std::vector<OutputSpec> outputs) : HeadlessWlroots("wayfire", std::move(outputs)) {
  // Of the plugins, only the screen lock's (ext-session-lock): no
  // decorations, no panels, nothing of its own over the outputs; each
  // headless output at the mode and place the test asks.
  std::string ini = "[core]\nplugins = session-lock\n";
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const OutputSpec& o = outputs_[i];
    ini += "[output:" + Name(static_cast<int>(i)) + "]\nmode = " + std::to_string(o.w) + "x" + std::to_string(o.h) +
           "\nposition = " + std::to_string(o.x) + "," + std::to_string(o.y) + "\n";
  }
  // Its own cursor theme setting would take the place of the blank arrow.
  ini += "[input]\ncursor_theme = blank\n";
  const std::string config = Dir() + "/wayfire.ini";
  WriteFile(config, ini);
  chmod(config.c_str(), 0644);
  Start({"wayfire", "-c", config});
  ShowWallpapers();
}

}  // namespace tb::wlsupport
