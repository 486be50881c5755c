/*
 * Writes a minimal configuration, starts labwc on it, then gives each output its mode and place
 * with one wlr-randr run, and puts the wallpapers up last, when the sizes are settled.
 */
#include "labwc_support.h"

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

namespace tb::wlsupport {

using namespace tb::testsupport;

std::string Labwc::WhyNotHere() {
  if (!OnPath("labwc")) return "labwc is not installed (Debian has it from Debian 13 on)";
  if (!OnPath("wlr-randr")) return "wlr-randr, which sets labwc's outputs here, is not installed";
  return "";
}

Labwc::Labwc(std::vector<OutputSpec> outputs) : HeadlessWlroots("labwc", std::move(outputs)) {
  // Client-side decorations: a test's window is all its own pixels.
  const std::string config = Dir() + "/config";
  std::filesystem::create_directory(config);
  WriteFile(config + "/rc.xml",
            "<?xml version=\"1.0\"?>\n<labwc_config><core><decoration>client</decoration></core>"
            "</labwc_config>\n");
  // chmod sets the modes whatever the umask, so that a server run as another user can enter the
  // directory and read the file.
  chmod(config.c_str(), 0755);
  chmod((config + "/rc.xml").c_str(), 0644);
  Start({"labwc", "-C", config});
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const OutputSpec& o = outputs_[i];
    const std::string name = Name(static_cast<int>(i));
    // An output of 800 x 600 at (1024, 0) becomes --custom-mode 800x600 --pos 1024,0.
    if (!Run({"wlr-randr", "--output", name, "--custom-mode", std::to_string(o.w) + "x" + std::to_string(o.h),
              "--pos", std::to_string(o.x) + "," + std::to_string(o.y)}))
      throw std::runtime_error("wlr-randr cannot set labwc's " + name);
  }
  ShowWallpapers();
}

}  // namespace tb::wlsupport
