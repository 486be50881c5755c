#include "labwc_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tb::wltest {

namespace fs = std::filesystem;

namespace {

// An Xcursor file of one blank pixel: labwc's arrow as the tests' theme.
void WriteBlankCursor(const std::string& path) {
  const std::vector<std::uint32_t> words = {
      0x72756358,  // "Xcur"
      16, 0x10000, 1,  // header size, version, one table entry
      0xfffd0002, 1, 28,  // an image of nominal size 1, at byte 28
      36, 0xfffd0002, 1, 1, 1, 1, 0, 0, 0,  // its header: 1 x 1, hot spot 0,0, no delay
      0x00000000};  // the pixel: transparent
  std::ofstream out(path, std::ios::binary);
  for (const std::uint32_t w : words) {
    const char bytes[4] = {static_cast<char>(w), static_cast<char>(w >> 8), static_cast<char>(w >> 16),
                           static_cast<char>(w >> 24)};
    out.write(bytes, 4);
  }
}

bool OnPath(const std::string& program) {
  return Process({"sh", "-c", "command -v " + program}, {}, /*quiet=*/true).WaitExit(10000ms) == 0;
}

}  // namespace

std::string Labwc::WhyNotHere() {
  if (!OnPath("labwc")) return "labwc is not installed (Debian has it from Debian 13 on)";
  if (!OnPath("wlr-randr")) return "wlr-randr, which sets labwc's outputs here, is not installed";
  return "";
}

Labwc::Labwc(std::vector<OutputSpec> outputs) : Compositor(std::move(outputs)) {
  dir_ = MakeTempDir("/tmp/tilebounce-labwc-");
  run_dir_ = MakeUserRunDir(dir_);
  // Client-side decorations: a test's window is all its own pixels.
  const std::string config = dir_ + "/config";
  fs::create_directory(config);
  WriteFile(config + "/rc.xml",
            "<?xml version=\"1.0\"?>\n<labwc_config><core><decoration>client</decoration></core>"
            "</labwc_config>\n");
  chmod(config.c_str(), 0755);
  chmod((config + "/rc.xml").c_str(), 0644);
  // labwc's headless outputs have no cursor plane: its arrow is drawn into
  // their pictures, which a screen copy then shows (a person's screen with
  // a cursor plane shows no arrow in a copy). The tests' arrow is blank,
  // so that the saver's picture of the screen is the pattern alone.
  const std::string cursors = dir_ + "/icons/blank/cursors";
  fs::create_directories(cursors);
  for (const char* name : {"default", "left_ptr"}) WriteBlankCursor(cursors + "/" + name);
  for (fs::path p = cursors; p != fs::path(dir_); p = p.parent_path()) chmod(p.c_str(), 0755);

  std::vector<std::string> argv = AsSessionUser();
  const std::vector<std::string> env = {
      "env", "-i", "HOME=" + dir_, "XDG_RUNTIME_DIR=" + run_dir_, "XCURSOR_PATH=" + dir_ + "/icons",
      "XCURSOR_THEME=blank", "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
      "WLR_LIBINPUT_NO_DEVICES=1", "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs_.size()),
      "labwc", "-C", config};
  argv.insert(argv.end(), env.begin(), env.end());
  server_ = std::make_unique<Process>(argv, std::vector<std::string>{}, /*quiet=*/true);

  socket_ = WaitForWaylandSocket(run_dir_);
  if (socket_.empty()) throw std::runtime_error("labwc did not start");
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const OutputSpec& o = outputs_[i];
    const std::string name = Name(static_cast<int>(i));
    if (!Run({"wlr-randr", "--output", name, "--custom-mode", std::to_string(o.w) + "x" + std::to_string(o.h),
              "--pos", std::to_string(o.x) + "," + std::to_string(o.y)}))
      throw std::runtime_error("wlr-randr cannot set labwc's " + name);
    const std::string picture = dir_ + "/output" + std::to_string(i + 1) + ".ppm";
    xtest::WritePpm(picture, o.w, o.h, [&o](int x, int y) { return xtest::PatternColor(o.x + x, o.y + y); });
    wallpapers_.push_back(std::make_unique<Process>(
        std::vector<std::string>{"swaybg", "-o", name, "-i", picture, "-m", "stretch"}, ClientEnv(),
        /*quiet=*/true));
  }
  for (int i = 0; i < static_cast<int>(outputs_.size()); ++i)
    if (!xtest::WaitUntil([this, i] { return PatternShows(*this, i); }, 15000ms, 50ms))
      throw std::runtime_error("labwc does not show the wallpaper on " + Name(i));
}

Labwc::~Labwc() {
  wallpapers_.clear();
  server_.reset();
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::vector<std::string> Labwc::ClientEnv() const {
  return {"XDG_RUNTIME_DIR=" + run_dir_, "WAYLAND_DISPLAY=" + socket_, "DISPLAY="};
}

bool Labwc::Run(const std::vector<std::string>& argv) const {
  Process p(argv, ClientEnv(), /*quiet=*/true);
  return p.WaitExit(10000ms) == 0;
}

std::optional<Capture> Labwc::Grab(int index) const { return GrimGrab(*this, dir_, Name(index), false); }

}  // namespace tb::wltest
