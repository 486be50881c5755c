// The saver on GNOME: a headless GNOME Shell with two outputs side by
// side, the desktop shown by fullscreen windows of the test's own, read
// back through the shell's screenshot interface and driven through
// Mutter's remote-desktop interface. The saver reads the screen through
// the desktop portal and covers it with fullscreen windows.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "file_writes.h"
#include "gnome_support.h"
#include "idle_support.h"
#include "output_ticks.h"
#include "saver_on_display.h"
#include "platform/wayland/snapshot/portal_screenshot.h"

namespace tb::wltest {

using namespace tb::testsupport;
using namespace tb::wlsupport;
using namespace tb::displaytest;

namespace {

namespace fs = std::filesystem;

GnomeOptions TwoOutputs(std::string screenshots = "yes") {
  GnomeOptions o;
  o.width = 640;
  o.height = 480;
  o.screenshots = std::move(screenshots);
  return o;
}

// The PNG pictures under `dir`.
std::set<std::string> PicturesUnder(const std::string& dir) {
  std::set<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec || !it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    if (in && std::string(magic + 1, 3) == "PNG") found.insert(it->path());
  }
  return found;
}

class GnomeDisplay : public DisplayUnderTest {
 public:
  explicit GnomeDisplay(GnomeOptions options) : shell(std::move(options)) {}
  Compositor& Display() override { return shell; }
  std::vector<std::string> IdleCommand() const override { return shell.Command("tilebounce-idle"); }
  std::string WhyNot(Check check) const override {
    return check == Check::kIdleHost ? "GNOME starts no screen saver program of its own: tilebounce-idle does" : "";
  }
  InputDriver& Input() override { return input; }
  // The pattern windows have the keyboard.
  std::function<int()> WindowWithTheKeyboard() override {
    const int before = shell.PatternKeyPresses();
    return [this, before] { return shell.PatternKeyPresses() - before; };
  }
  // The portal has the shell write the picture of the screen into the
  // home folder; the saver reads it whole before it can arm.
  std::unique_ptr<LoadWatch> WatchLoad() override {
    class Writes : public LoadWatch {
     public:
      explicit Writes(const std::string& home) : writes_(home) {}
      std::optional<std::chrono::steady_clock::time_point> LoadedAfter() override { return writes_.LastWrite(); }

     private:
      testsupport::FileWrites writes_;
    };
    return std::make_unique<Writes>(shell.Home());
  }
  GnomeShell shell;
  RemoteDesktopInput input{shell};
};

// GNOME with the portal's answer for screenshots as given.
DisplayMaker Gnome(std::string screenshots = "yes") {
  return {"Gnome", [screenshots] { return std::make_unique<GnomeDisplay>(TwoOutputs(screenshots)); }};
}

class SaverOnGnome : public DisplayFixture, public ::testing::Test {
 protected:
  explicit SaverOnGnome(const DisplayMaker& maker = Gnome())
      : DisplayFixture(maker), shell(static_cast<GnomeDisplay&>(*display).shell) {}
  GnomeShell& shell;
};

// Started while the overview shows (a person opened it and walked away),
// the saver puts it away: its picture is of the desktop, and it covers
// every output, not a thumbnail among the windows.
TEST_F(SaverOnGnome, StartedOverTheOverviewItCoversEveryOutput) {
  ASSERT_TRUE(shell.ShowOverview()) << "the overview does not open";
  Start();
  for (int i = 0; i < 2; ++i) EXPECT_GE(PiecesShownOn(shell, i), 12) << "output " << i << " shows no desktop's pieces";
}

// The picture the portal wrote for the saver is gone from the disk once
// the saver shows the desktop's pieces.
TEST_F(SaverOnGnome, NoPictureOfTheScreenIsLeft) {
  const auto before_home = PicturesUnder(shell.Home());
  const auto before_run = PicturesUnder(shell.RunDir());
  Start();
  ASSERT_GE(TickShownOn(shell, 0), 0) << "output 0 does not show the desktop's pieces";
  EXPECT_EQ(PicturesUnder(shell.Home()), before_home) << "a picture of the screen was left in the home folder";
  EXPECT_EQ(PicturesUnder(shell.RunDir()), before_run) << "a picture of the screen was left in the runtime folder";
}

// On a monitor of scale 2 the tiles are as sharp as the desktop was: each
// of the monitor's own pixels shows its own pixel of the desktop.
TEST(SaverOnGnomeAtScale2, TilesAreSharp) {
  GnomeOptions options;
  options.outputs = 1;
  options.width = 800;  // GNOME offers scale 2 from 1600 x 960 on
  options.height = 480;
  options.scale = 2;
  ExpectSharpTilesAtScale2(GnomeShell(options));
}

// The mount points of the control-group hierarchies a process's systemd
// unit may be read from: the unified one and, beside it, the one named
// "systemd" (which libsystemd reads depends on the machine's layout).
std::vector<std::string> UnitHierarchies() {
  std::vector<std::string> found;
  std::ifstream info("/proc/self/mountinfo");
  for (std::string line; std::getline(info, line);) {
    // "id parent major:minor root mount-point options ... - type source super-options"
    const auto dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream fields(line), tail(line.substr(dash + 3));
    std::string skip, point, type, source, options;
    fields >> skip >> skip >> skip >> skip >> point;
    tail >> type >> source >> options;
    if (type == "cgroup2" || (type == "cgroup" && ("," + options + ",").find(",name=systemd,") != std::string::npos))
      found.push_back(point);
  }
  return found;
}

// A user unit's control group as the session's user manager keeps it
// (user.slice/user-UID.slice/user@UID.service/app.slice/UNIT), made on
// every such hierarchy, and removed (with the folders made for it, and the
// saver's own scopes made beside it) when its processes have ended.
class UserUnitGroup {
 public:
  UserUnitGroup(uid_t uid, const std::string& unit) {
    const std::string u = std::to_string(uid);
    for (const std::string& hierarchy : UnitHierarchies()) {
      std::string path = hierarchy;
      for (const std::string& part : {std::string("user.slice"), "user-" + u + ".slice", "user@" + u + ".service",
                                      std::string("app.slice")}) {
        path += "/" + part;
        if (mkdir(path.c_str(), 0755) == 0) made_.push_back(path);
      }
      slices_ += path + "\n";
      path += "/" + unit;
      if (mkdir(path.c_str(), 0755) == 0) made_.push_back(path);
      if (access(path.c_str(), W_OK) == 0) leaves_.push_back(path);
    }
  }
  ~UserUnitGroup() {
    std::istringstream slices(slices_);
    std::vector<std::string> gone;
    std::error_code ec;
    for (std::string slice; std::getline(slices, slice);)
      for (const auto& e : std::filesystem::directory_iterator(slice, ec))
        if (e.path().filename().string().rfind("tilebounce-", 0) == 0) gone.push_back(e.path());
    gone.insert(gone.end(), made_.rbegin(), made_.rend());
    for (const std::string& dir : gone)
      WaitUntil([&] { return rmdir(dir.c_str()) == 0 || errno != EBUSY; }, Patience());
  }
  UserUnitGroup(const UserUnitGroup&) = delete;
  UserUnitGroup& operator=(const UserUnitGroup&) = delete;
  // False where no hierarchy could be written (not root, or read-only).
  bool Made() const { return !leaves_.empty(); }
  // Moves `pid` into the group, on every hierarchy; false if one refused.
  bool Move(pid_t pid) const {
    bool all = !leaves_.empty();
    for (const std::string& leaf : leaves_) {
      std::ofstream procs(leaf + "/cgroup.procs");
      procs << pid << std::flush;
      all = all && procs.good();
    }
    return all;
  }
  // The user manager's app.slice on each hierarchy, one a line.
  const std::string& Slices() const { return slices_; }

 private:
  std::vector<std::string> made_, leaves_;
  std::string slices_;
};

// The one Allow given by hand covers the saver however it starts, though
// the portal keeps the answer per application, and tells the application
// by the systemd unit of the asking process: the scope GNOME gives an
// autostart entry's program (tilebounce-idle's), the user service
// tilebounce-idle.service, and a terminal's scope as GNOME's launcher
// names it when the terminal has an application id of its own (the saver
// leaves each "app-" unit for a scope of its own). The groups are made as the user's
// systemd would make them, and the tests' stand-in for the user's systemd
// makes the saver's own scope (it cannot run beside the test's private
// buses); the portal is the real one.
TEST_F(SaverOnGnome, TheAllowGivenOnceHoldsHoweverTheSaverStarts) {
  const std::string go = shell.RunDir() + "/../go";
  for (const char* unit : {"app-gnome-tilebounce\\x2didle-4242.scope", "tilebounce-idle.service",
                           "app-gnome-org.gnome.Console-4243.scope"}) {
    SCOPED_TRACE(unit);
    UserUnitGroup group(65534, unit);
    if (!group.Made()) GTEST_SKIP() << "no control group can be made here";
    const std::string dir = MakeTempDir("/tmp/tilebounce-systemd-");
    testsupport::BusStandIn systemd("systemd", dir, shell.ClientEnv(), group.Slices());
    std::filesystem::remove(go);
    // Started as the user, held until it is in the group.
    auto argv = shell.SaverCommand();
    const std::string program = argv.back();
    argv.pop_back();
    for (const std::string& a : {std::string("sh"), std::string("-c"),
                                 std::string("while [ ! -e \"$0\" ]; do sleep 0.01; done; exec \"$@\""), go, program,
                                 std::string("/S")})
      argv.push_back(a);
    saver = std::make_unique<Process>(argv, shell.ClientEnv());
    ASSERT_TRUE(group.Move(saver->Pid()));
    std::ofstream(go).put('\n');
    ASSERT_TRUE(AllCovered()) << "the saver was not let take the screenshot";
    // Pieces, not blank tiles (whether each read shows one whole tick is
    // the whole-tick cases' to say).
    EXPECT_GE(PiecesShownOn(shell, 0), 12) << "output 0 does not show the desktop's pieces";
    // Every "app-" unit names an application to the portal from 1.20 on,
    // and is left.
    const std::string own = "tilebounce-" + std::to_string(saver->Pid()) + ".scope";
    const std::string expected = std::string(unit).rfind("app-", 0) == 0 ? own : unit;
    for (const std::string& line : ReadLines("/proc/" + std::to_string(saver->Pid()) + "/cgroup"))
      if (line.rfind("0::", 0) == 0 || line.find(":name=systemd:") != std::string::npos) {
        EXPECT_TRUE(line.ends_with("/" + expected)) << line;
      }
    saver->Signal(SIGTERM);
    ASSERT_TRUE(EndedWithin(Patience()));
    ASSERT_TRUE(DesktopBack());
    std::filesystem::remove_all(dir);
  }
}

// Only the portal's response 0 gives a picture: 1 (the user cancelled)
// and 2 (refused, or ended otherwise) are refusals, even where the answer
// names a picture. (The portal is the tests' stand-in, on a private bus:
// the real one answers 1 only from a dialog.)
TEST(PortalAnswers, OnlyResponse0GivesAPicture) {
  testsupport::PrivateBus bus;
  const std::string png = bus.Dir() + "/shot.png";
  const std::uint8_t rgba[] = {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 1;
  image.format = PNG_FORMAT_RGBA;
  testsupport::BusStandIn portal("portal", bus.Dir(), {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address()}, "");
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  for (const auto& [response, outcome] : {std::pair{0, wl::PortalScreenShot::Outcome::kTaken},
                                          std::pair{1, wl::PortalScreenShot::Outcome::kRefused},
                                          std::pair{2, wl::PortalScreenShot::Outcome::kRefused}}) {
    SCOPED_TRACE(response);
    ASSERT_TRUE(png_image_write_to_file(&image, png.c_str(), 0, rgba, 0, nullptr));
    portal.Set(std::to_string(response) + " file://" + png);
    const auto shot = wl::PortalScreenShot::Open();
    ASSERT_NE(shot, nullptr);
    const auto result = shot->Take(5000 * kMillisecond);
    EXPECT_EQ(result.outcome, outcome) << result.error;
    EXPECT_EQ(result.picture.has_value(), response == 0);
  }
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

class SaverOnGnomeNotAskedYet : public SaverOnGnome {
 protected:
  SaverOnGnomeNotAskedYet() : SaverOnGnome(Gnome("")) {}
};

// The first time, GNOME asks whether to allow screenshots, and the saver
// waits for the answer with nothing covered; a signal meanwhile ends it at
// once. (The question stays for the user to answer: GNOME 43 keeps it
// when the request is closed.)
TEST_F(SaverOnGnomeNotAskedYet, WaitsForTheAnswerAndASignalEndsIt) {
  saver = StartSaver(shell, {"/S"});
  ASSERT_TRUE(WaitUntil([this] { return !PatternShows(shell, 0); }, Patience(), 20ms))
      << "GNOME asks nothing";
  EXPECT_FALSE(CoverShows(shell, 0));
  EXPECT_FALSE(CoverShows(shell, 1));
  ASSERT_TRUE(saver->Running());
  saver->Signal(SIGTERM);
  EXPECT_TRUE(EndedWithin(1000ms));
}

class SaverOnGnomeWithoutScreenshots : public SaverOnGnome {
 protected:
  SaverOnGnomeWithoutScreenshots() : SaverOnGnome(Gnome("no")) {}
};

// Screenshots not allowed: the screen is blanked all the same (the tiles
// black in their black borders), and the saver says how to allow them in
// one line, and, for whoever did not start it from a terminal, in a
// desktop notification: once per login, not at every start, and still in
// the shell's message tray once the saver has gone. (Where the headless shell
// serves no notifications, as GNOME 43's does not, the tests' stand-in
// takes them.)
TEST_F(SaverOnGnomeWithoutScreenshots, BlanksTheScreenAndSaysHowToAllowThem) {
  const std::string dir = MakeTempDir("/tmp/tilebounce-notices-");
  std::unique_ptr<testsupport::BusStandIn> stand_in;
  if (!shell.ServesNotifications())
    stand_in = std::make_unique<testsupport::BusStandIn>("notifications", dir, shell.ClientEnv(), "");
  const auto notices = [&] {
    return stand_in ? static_cast<int>(stand_in->Summaries().size())
                    : shell.NoticesTitled("The screen saver's tiles were blank");
  };
  const std::string err = shell.RunDir() + "/../saver-stderr.txt";
  Start(err);
  std::this_thread::sleep_for(300ms);  // some ticks on
  for (int output = 0; output < 2; ++output) {
    const auto grab = shell.Grab(output);
    ASSERT_TRUE(grab.has_value());
    int lit = 0;
    for (int y = 0; y < grab->Height(); ++y)
      for (int x = 0; x < grab->Width(); ++x) lit += grab->Pixel(x, y) != 0 ? 1 : 0;
    EXPECT_EQ(lit, 0) << "output " << output << " is not blank";
  }
  EXPECT_TRUE(saver->Running());
  const auto lines = ReadLines(err);
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_NE(lines[0].find("choose Allow"), std::string::npos) << lines[0];
  EXPECT_TRUE(WaitUntil([&] { return notices() > 0; }, Patience()))
      << "no desktop notification said how to allow screenshots";
  saver->Signal(SIGTERM);
  EXPECT_TRUE(EndedWithin(1000ms));
  Start(err);  // refused again in the same login
  EXPECT_TRUE(WaitUntil([&] { return ReadLines(err).size() == 1; }, Patience()));
  saver->Signal(SIGTERM);
  EXPECT_TRUE(EndedWithin(1000ms));
  EXPECT_EQ(notices(), 1) << "the notification came again in the same login, or is gone";
  std::filesystem::remove_all(dir);
}

}  // namespace

INSTANTIATE_SAVER_ON_DISPLAY(Gnome, Gnome());

}  // namespace tb::wltest
