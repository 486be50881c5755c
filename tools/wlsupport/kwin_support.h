#pragma once
// Driving a private headless KWin (kwin_wayland --virtual, or nested on
// an Xvfb of its own where it cannot serve screenshots) on a session bus
// of its own: its outputs showing the test pattern on the background
// layer, read back through KWin's screenshot interface (or from the X
// server it draws on), and input sent through KWin's fake-input protocol.
#include <atomic>
#include <thread>

#include "compositor.h"
#include "input_driver.h"
#include "platform/posix/bus_names.h"

struct org_kde_kwin_fake_input;

namespace tb::xsupport {
class Xvfb;
}

namespace tb::wlsupport {

struct KWinOptions {
  int outputs = 2;            // side by side (see KWin::Name)
  int width = 1280, height = 720;  // each, in logical pixels
  int scale = 1;
  // KWin's test switches: any client may read the screen, and fake input
  // is offered to all. Off, KWin checks both as a Plasma session does.
  bool open = true;
  // Folders with applications/*.desktop files that KWin is to know of
  // (the saver's installed one), ahead of the system's.
  std::vector<std::string> data_dirs;
  // Off, KWin runs without its screenshot effect, as KWin 6 does where it
  // cannot composite with OpenGL: it serves no screenshot interface, and
  // its screen is not read back (Grab reads nothing).
  bool screenshots = true;
};

// The major version of the installed KWin (5, 6, ...), or 0 if it does
// not say.
int KWinMajorVersion();
// Why KWin here serves no screenshot interface ("" where it does): KWin 6
// serves it only while it composites with OpenGL, which it gets from a
// GPU's render node alone. Such a KWin runs nested on an X server, where
// its outputs are read back as it draws them; the saver's tiles are blank
// there, as they are for a person on such a machine.
std::string WhyKWinServesNoScreenshots();

class KWin : public testsupport::Compositor {
 public:
  explicit KWin(KWinOptions options = {});
  ~KWin() override;
  KWin(const KWin&) = delete;
  KWin& operator=(const KWin&) = delete;

  std::vector<std::string> ClientEnv() const override;
  std::string Socket() const override { return run_dir_ + "/" + socket_; }
  std::optional<testsupport::Capture> Grab(int index) const override;
  testsupport::Process& Server() override { return *kwin_; }
  // The compositor's name for output `index`: Virtual-0, Virtual-1, ...
  // on its virtual backend, X11-0, ... nested.
  std::string Name(int index) const { return NamePrefix() + std::to_string(index); }
  // A folder of this KWin's own, for the test's files.
  const std::string& Dir() const { return dir_; }
  // The session bus's address.
  const std::string& Bus() const { return bus_; }
  // An area of the layout, read back as Grab reads an output.
  std::optional<testsupport::Capture> GrabArea(int x, int y, int w, int h) const;

 private:
  class Wallpaper;
  std::string NamePrefix() const { return host_ ? "X11-" : "Virtual-"; }
  // Puts KWin's output windows side by side on the X server it nests on.
  bool PlaceOutputWindows();
  std::string dir_, run_dir_, socket_, bus_;
  std::unique_ptr<xsupport::Xvfb> host_;  // where it nests, where it serves no screenshots
  std::unique_ptr<testsupport::Process> dbus_, kwin_;
  std::unique_ptr<Wallpaper> wallpaper_;
  BusPtr grab_bus_;  // where the screen is read back
};

// Keys, buttons and pointer moves through KWin's fake-input protocol,
// each handled by KWin before the call returns.
class FakeInput : public testsupport::InputDriver {
 public:
  explicit FakeInput(const KWin& kwin);
  ~FakeInput() override;
  FakeInput(const FakeInput&) = delete;
  FakeInput& operator=(const FakeInput&) = delete;
  void Key(std::uint32_t key) override;
  void KeyWith(std::uint32_t modifier, std::uint32_t key) override;
  void Click(std::uint32_t button) override;
  void Wheel() override;
  void MoveTo(int x, int y) override;
  void MoveBy(int dx, int dy) override;

 private:
  wl_display* dpy_ = nullptr;
  org_kde_kwin_fake_input* input_ = nullptr;
};

}  // namespace tb::wlsupport
