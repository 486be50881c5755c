#pragma once
// Driving a private headless GNOME Shell (gnome-shell --headless) as an
// unprivileged user, on session and system buses of its own: the test
// pattern shown by fullscreen windows of the test's own (which count the
// keys they get), the outputs read back through the shell's screenshot
// interface, and input sent through Mutter's remote-desktop interface.
// GNOME (43) places monitors in their own pixels, while its screenshots
// of an area take logical coordinates and come at the monitor's scale.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "compositor.h"
#include "input_driver.h"
#include "platform/posix/bus_names.h"


namespace tb::wlsupport {

struct GnomeOptions {
  int outputs = 2;                 // side by side
  int width = 1280, height = 720;  // each, in logical pixels
  int scale = 1;
  // The answer kept for programs that ask the desktop portal for a
  // screenshot: "yes", "no", or "" (none yet: GNOME would ask the user).
  std::string screenshots = "yes";
};

class GnomeShell : public testsupport::Compositor {
 public:
  explicit GnomeShell(GnomeOptions options = {});
  ~GnomeShell() override;
  GnomeShell(const GnomeShell&) = delete;
  GnomeShell& operator=(const GnomeShell&) = delete;

  std::vector<std::string> ClientEnv() const override;
  std::vector<std::string> SaverCommand() const override { return Command("tilebounce"); }
  // How one of our programs (tilebounce, tilebounce-idle) is started in
  // this session, as its user.
  std::vector<std::string> Command(const std::string& program) const;
  std::string Socket() const override { return run_dir_ + "/" + socket_; }
  // What the shell's script `script` gives (its unsafe-mode Eval, which
  // the tests' shell allows), or nullopt where it fails.
  std::optional<std::string> Eval(const std::string& script) const;
  // Whether the shell serves desktop notifications itself (GNOME 48 does,
  // headless); and how many of those in its message tray have `title`.
  bool ServesNotifications() const;
  int NoticesTitled(const std::string& title) const;
  // Opens the shell's overview, as a person does; whether it shows.
  bool ShowOverview();
  std::optional<testsupport::Capture> Grab(int index) const override;
  // The part of the screen at (x, y), w x h in logical pixels, as the
  // shell shows it now (at the scale of the monitor it is on).
  std::optional<testsupport::Capture> GrabArea(int x, int y, int w, int h) const;
  testsupport::Process& Server() override { return *shell_; }
  // The session's home and runtime folders.
  const std::string& Home() const { return home_; }
  const std::string& RunDir() const { return run_dir_; }
  // Keys the pattern windows got.
  int PatternKeyPresses() const;

  // Input through a remote-desktop session: evdev key and button codes,
  // pointer moves relative to where it is.
  void Key(std::uint32_t key);
  void KeyWith(std::uint32_t modifier, std::uint32_t key);
  void Click(std::uint32_t button);
  void MoveBy(double dx, double dy);
  void Wheel();

 private:
  class PatternWindows;
  void WriteMonitorsConfig();
  void Call(const char* dest, const char* path, const char* iface, const char* method, const char* types, ...);
  std::string dir_, run_dir_, home_, shots_, socket_, bus_address_, system_bus_address_;
  mutable int grabs_ = 0;  // names each screenshot file apart
  std::unique_ptr<testsupport::Process> system_bus_, session_bus_, shell_;
  BusPtr bus_;
  std::string remote_session_;
  std::unique_ptr<PatternWindows> pattern_;
};

// The shell's remote-desktop input as an input driver. It moves the
// pointer only relative to where it is: it is first put at a place by a
// move far up and left, which the shell stops at the layout's corner, and
// from then on by one move from the place it was put at, as a warp is one
// move elsewhere.
class RemoteDesktopInput : public testsupport::InputDriver {
 public:
  explicit RemoteDesktopInput(GnomeShell& shell) : shell_(shell) {}
  void Key(std::uint32_t key) override { shell_.Key(key); }
  void KeyWith(std::uint32_t modifier, std::uint32_t key) override { shell_.KeyWith(modifier, key); }
  void Click(std::uint32_t button) override { shell_.Click(button); }
  void Wheel() override { shell_.Wheel(); }
  void MoveTo(int x, int y) override {
    if (!placed_) {
      shell_.MoveBy(-100000, -100000);
      at_x_ = at_y_ = 0;
      placed_ = true;
    }
    MoveBy(x - at_x_, y - at_y_);
  }
  void MoveBy(int dx, int dy) override {
    shell_.MoveBy(dx, dy);
    at_x_ += dx;
    at_y_ += dy;
  }

 private:
  GnomeShell& shell_;
  bool placed_ = false;
  int at_x_ = 0, at_y_ = 0;
};

}  // namespace tb::wlsupport
