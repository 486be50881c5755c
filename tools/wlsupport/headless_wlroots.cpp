/*
 * Runs a wlroots compositor as a child process in a temporary folder, with clients that draw the
 * test pattern on its outputs. Construction only makes the folders; a subclass then calls Start,
 * which launches the compositor and records its socket, and afterwards ShowWallpapers. ClientEnv
 * hands that socket name to later clients, so it is of use only once Start has returned. Grab
 * reads an output back, and ShowWallpapers polls the same path to know when the pattern is up.
 */
#include "headless_wlroots.h"

#include <filesystem>
#include <stdexcept>

namespace tb::wlsupport {

using namespace tb::testsupport;

HeadlessWlroots::HeadlessWlroots(std::string name, std::vector<OutputSpec> outputs)
    : Compositor(std::move(outputs)), name_(std::move(name)) {
  dir_ = MakeTempDir("/tmp/tilebounce-" + name_ + "-");
  run_dir_ = MakeUserRunDir(dir_);
}

HeadlessWlroots::~HeadlessWlroots() {
  // The wallpaper clients go before the server they are connected to, and the folder last, since
  // the processes use files in it.
  wallpapers_.clear();
  server_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void HeadlessWlroots::Start(const std::vector<std::string>& command) {
  const std::string icons = WriteBlankCursorTheme(dir_);
  std::vector<std::string> argv = AsSessionUser();
  const std::vector<std::string> env = {
      "env", "-i", "HOME=" + dir_, "XDG_RUNTIME_DIR=" + run_dir_, "XCURSOR_PATH=" + icons, "XCURSOR_THEME=blank",
      "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
      "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs_.size())};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.insert(argv.end(), command.begin(), command.end());
  server_ = std::make_unique<Process>(argv, std::vector<std::string>{}, /*quiet=*/true);
  socket_ = WaitForWaylandSocket(run_dir_);
  if (socket_.empty()) throw std::runtime_error(name_ + " did not start");
}

void HeadlessWlroots::ShowWallpapers() {
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const OutputSpec& o = outputs_[i];
    const std::string picture = dir_ + "/output" + std::to_string(i + 1) + ".ppm";
    WritePpm(picture, o.w, o.h, [&o](int x, int y) { return PatternColor(o.x + x, o.y + y); });
    wallpapers_.push_back(std::make_unique<Process>(
        std::vector<std::string>{"swaybg", "-o", Name(static_cast<int>(i)), "-i", picture, "-m", "stretch"},
        ClientEnv(), /*quiet=*/true));
  }
  // A second loop, so that all the wallpaper clients start side by side before the first wait of
  // up to 15 seconds.
  for (int i = 0; i < static_cast<int>(outputs_.size()); ++i)
    if (!WaitUntil([this, i] { return PatternShows(*this, i); }, 15000ms, 50ms))
      throw std::runtime_error(name_ + " does not show the wallpaper on " + Name(i));
}

std::vector<std::string> HeadlessWlroots::ClientEnv() const {
  return {"XDG_RUNTIME_DIR=" + run_dir_, "WAYLAND_DISPLAY=" + socket_, "DISPLAY="};
}

bool HeadlessWlroots::Run(const std::vector<std::string>& argv) const {
  Process p(argv, ClientEnv(), /*quiet=*/true);
  return p.WaitExit(10000ms) == 0;
}

std::optional<Capture> HeadlessWlroots::Grab(int index) const { return GrimGrab(*this, dir_, Name(index), false); }

}  // namespace tb::wlsupport
