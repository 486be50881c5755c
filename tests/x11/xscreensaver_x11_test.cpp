// tilebounce as a display mode of the XScreenSaver daemon, on Xvfb: the
// daemon's own window holds the tiles, the desktop it kept shows in them,
// and the daemon ends the saver when the user returns.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tile_frames.h"
#include "xvfb_support.h"

namespace tb::xtest {

using namespace tb::testsupport;
using namespace tb::xsupport;

namespace {

namespace fs = std::filesystem;

constexpr int kW = 640, kH = 480;
constexpr uid_t kNobody = 65534;

// The pids of running processes whose program is `path`.
std::vector<pid_t> ProcessesOf(const std::string& path) {
  std::vector<pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string argv0;
    std::getline(cmdline, argv0, '\0');
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state;
    stat >> pid >> comm >> state;
    if (argv0 == path && state != "Z") out.push_back(std::stoi(name));
  }
  return out;
}

bool RunCommand(const std::vector<std::string>& argv, const Xvfb& x) {
  Process p(argv, {"DISPLAY=" + x.Name()}, /*quiet=*/true);
  const auto status = p.WaitExit(Patience());
  return status && *status == 0;
}

// A daemon of an unprivileged user (it refuses to run display modes as
// root), whose settings run only tilebounce, from a copy of the program
// that user can reach.
class UnderXScreenSaver : public ::testing::Test {
 protected:
  UnderXScreenSaver() : x(kW, kH) {}
  void SetUp() override { Configure(true); }
  void Configure(bool grab_desktop) {
    char tmpl[] = "/tmp/tilebounce-xss-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home = tmpl;
    saver = home + "/tilebounce";
    fs::copy_file(TILEBOUNCE_BIN, saver);
    std::ofstream(home + "/.xscreensaver")
        << "mode: one\nselected: 0\nlock: False\nfade: False\nunfade: False\nsplash: False\n"
           "chooseRandomImages: False\ngrabVideoFrames: False\n"
           "grabDesktopImages: " << (grab_desktop ? "True" : "False") << "\n"
           "timeout: 0:30:00\nprograms: \"Tilebounce\" "
        << saver << " /S \\n\n";
    for (const auto& entry : fs::recursive_directory_iterator(home))
      ASSERT_EQ(chown(entry.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(home.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(home.c_str(), 0755), 0);
    ASSERT_EQ(chmod(saver.c_str(), 0755), 0);
    PaintRootPattern(x.Dpy());
  }
  void TearDown() override {
    daemon.reset();
    if (!home.empty()) fs::remove_all(home);
  }
  void Reconfigure(bool grab_desktop) {
    fs::remove_all(home);
    Configure(grab_desktop);
  }
  void StartDaemon() {
    daemon = std::make_unique<Process>(
        std::vector<std::string>{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env",
                                 "HOME=" + home, "DISPLAY=" + x.Name(), "xscreensaver", "--no-splash"},
        std::vector<std::string>{}, /*quiet=*/true);
    ASSERT_TRUE(WaitUntil([&] { return RunCommand({"xscreensaver-command", "-time"}, x); }, 10000ms,
                          100ms))
        << "the daemon did not start";
  }
  // The screen as a whole tick of the tiles shows it, or -1.
  int TickOnScreen() {
    const Capture frame = ReadWindow(x.Dpy(), x.Root(), 0, 0, kW, kH);
    const int tick = MatchingTick(TilesInFrame(frame), kW, kH, 600);
    if (tick < 0 || FrameMismatches(frame, TilesAfter(kW, kH, tick)) != 0) return -1;
    return tick;
  }
  Xvfb x;
  std::string home, saver;
  std::unique_ptr<Process> daemon;
};

// Activated, the daemon blanks the screen and runs tilebounce in its own
// window: the desktop as it was shows cut into tiles, pixel for pixel, and
// they move. Deactivated, the daemon unblanks, the desktop is back, and
// tilebounce has ended within a second of that.
TEST_F(UnderXScreenSaver, ShowsTheKeptDesktopInTilesAndEndsWhenTold) {
  StartDaemon();
  ASSERT_TRUE(RunCommand({"xscreensaver-command", "-activate"}, x));
  ASSERT_TRUE(WaitUntil([&] { return ProcessesOf(saver).size() == 1; }, Patience())) << "not started";
  const pid_t pid = ProcessesOf(saver)[0];
  int first = -1;
  ASSERT_TRUE(WaitUntil([&] { return (first = TickOnScreen()) >= 0; }, Patience(), 20ms))
      << "no whole frame of tiles with the desktop's pieces";
  int later = -1;
  ASSERT_TRUE(WaitUntil([&] { return (later = TickOnScreen()) > first; }, Patience(), 20ms))
      << "the tiles do not move";
  EXPECT_EQ(kill(pid, 0), 0);

  ASSERT_TRUE(RunCommand({"xscreensaver-command", "-deactivate"}, x));
  // Nothing of it stays: the desktop shows again, untouched, as soon as
  // the daemon unblanks (which may take it a few seconds after the
  // command), and the saver has ended within a second of that.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const Capture frame = ReadWindow(x.Dpy(), x.Root(), 0, 0, kW, kH);
        for (int y = 0; y < kH; y += 7)
          for (int xx = 0; xx < kW; xx += 7)
            if (frame.Pixel(xx, y) != PatternColor(xx, y)) return false;
        return true;
      },
      Patience()));
  EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(saver).empty(); }, 1000ms)) << "still running";
}

// With desktop grabs turned off, no piece of the desktop shows: the tiles
// hold what the daemon hands out instead.
TEST_F(UnderXScreenSaver, KeepsTheDesktopHiddenWhenGrabsAreOff) {
  Reconfigure(false);
  StartDaemon();
  ASSERT_TRUE(RunCommand({"xscreensaver-command", "-activate"}, x));
  ASSERT_TRUE(WaitUntil([&] { return ProcessesOf(saver).size() == 1; }, Patience())) << "not started";
  std::this_thread::sleep_for(500ms);
  const Capture frame = ReadWindow(x.Dpy(), x.Root(), 0, 0, kW, kH);
  int desktop_pixels = 0;
  for (int y = 0; y < kH; ++y)
    for (int xx = 0; xx < kW; ++xx) {
      int sx = 0, sy = 0;
      PatternPosition(frame.Pixel(xx, y), sx, sy);
      desktop_pixels += frame.Pixel(xx, y) != 0 && std::abs(sx - xx) < 40 && std::abs(sy - y) < 40;
    }
  EXPECT_LT(desktop_pixels, kW * kH / 100) << "the desktop shows";
  EXPECT_FALSE(ProcessesOf(saver).empty());
}

// True when the picture in `w` (of `width` x `height`) changes from moment
// to moment: tiles that move.
bool TilesMoveIn(Display* d, Window w, int width, int height) {
  const Capture before = ReadWindow(d, w, 0, 0, width, height);
  std::this_thread::sleep_for(100ms);
  const Capture after = ReadWindow(d, w, 0, 0, width, height);
  int changed = 0;
  for (int y = 0; y < height; ++y)
    for (int xx = 0; xx < width; ++xx) changed += before.Pixel(xx, y) != after.Pixel(xx, y);
  return changed > width * height / 30;
}

// The settings program's preview: tilebounce draws inside the small window
// it is given and nowhere else, maps nothing of its own, and its tiles
// move there.
TEST_F(UnderXScreenSaver, APreviewWindowHoldsTheTilesAndNothingElseIsMapped) {
  Display* d = x.Dpy();
  const Window preview = XCreateSimpleWindow(d, x.Root(), 100, 80, 200, 150, 0, 0, 0xFFFFFF);
  XMapWindow(d, preview);
  XSelectInput(d, x.Root(), SubstructureNotifyMask);
  XSync(d, True);
  std::vector<std::string> env = SaverEnv(x);
  env.push_back("XSCREENSAVER_WINDOW=" + std::to_string(preview));
  Process run({saver, "/S"}, env);
  EXPECT_TRUE(WaitUntil([&] { return TilesMoveIn(d, preview, 200, 150); }, Patience()))
      << "no tiles moving in the preview";
  EXPECT_TRUE(run.Running());
  // Outside the preview the screen is untouched.
  const Capture screen = ReadWindow(d, x.Root(), 0, 0, kW, kH);
  int touched = 0;
  for (int y = 0; y < kH; ++y)
    for (int xx = 0; xx < kW; ++xx) {
      const bool in_preview = xx >= 100 && xx < 300 && y >= 80 && y < 230;
      touched += !in_preview && screen.Pixel(xx, y) != PatternColor(xx, y);
    }
  EXPECT_EQ(touched, 0);
  XSync(d, False);
  while (XPending(d)) {
    XEvent ev;
    XNextEvent(d, &ev);
    EXPECT_NE(ev.type, MapNotify) << "a top-level window was mapped";
  }
  EXPECT_TRUE(MappedChildren(d, preview).empty()) << "tiles are drawn, not windows";
  run.Signal(SIGTERM);
  const auto status = run.WaitExit(1000ms);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
}

// A host's window of the test's own, inside a top-level window as a
// settings dialog holds its preview, with the saver drawing in it.
class InAHostWindow : public ::testing::Test {
 protected:
  static constexpr int kHostW = 200, kHostH = 150;
  // Not a colour of the test pattern on this screen, nor of colour bars.
  static constexpr unsigned kHostBackground = 0x0A1B2C;
  InAHostWindow() : x(kW, kH) {}
  void SetUp() override {
    Display* d = x.Dpy();
    PaintRootPattern(d);
    dialog = XCreateSimpleWindow(d, x.Root(), 50, 40, 400, 300, 0, 0, 0x808080);
    host = XCreateSimpleWindow(d, dialog, 50, 40, kHostW, kHostH, 0, 0, kHostBackground);
    XMapWindow(d, host);
    XMapWindow(d, dialog);
    XSync(d, False);
    errors = ::testing::TempDir() + "/hosted_stderr_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    std::vector<std::string> env = SaverEnv(x);
    env.push_back("XSCREENSAVER_WINDOW=" + std::to_string(host));
    run = std::make_unique<Process>(std::vector<std::string>{TILEBOUNCE_BIN, "/S"}, env, false, errors);
    ASSERT_TRUE(WaitUntil([&] { return TilesMoveIn(d, host, kHostW, kHostH); }, Patience()))
        << "no tiles moving in the host's window";
  }
  Xvfb x;
  Window dialog = None, host = None;
  std::string errors;
  std::unique_ptr<Process> run;
};

// The window goes, alone or with the dialog around it: the saver ends
// within a second, status 0, with at most one line (it once kept drawing
// into the dead window, printing an X error thousands of times a second).
TEST_F(InAHostWindow, EndsWithinASecondWhenTheWindowIsDestroyed) {
  for (const bool whole_dialog : {false, true}) {
    SCOPED_TRACE(whole_dialog ? "the dialog around it" : "the host's window");
    if (whole_dialog) SetUp();
    XDestroyWindow(x.Dpy(), whole_dialog ? dialog : host);
    XSync(x.Dpy(), False);
    const auto status = run->WaitExit(1000ms);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 0);
    EXPECT_LE(ReadLines(errors).size(), 1U);
  }
}

// A host's window that grows: what it gains shows the saver's black and
// tiles, never the window's own background.
TEST_F(InAHostWindow, PaintsWhatTheWindowGainsWhenItGrows) {
  Display* d = x.Dpy();
  constexpr int kGrownW = 320, kGrownH = 240;
  XResizeWindow(d, host, kGrownW, kGrownH);
  XSync(d, False);
  int background = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        const Capture shown = ReadWindow(d, host, 0, 0, kGrownW, kGrownH);
        background = 0;
        for (int y = 0; y < kGrownH; ++y)
          for (int xx = 0; xx < kGrownW; ++xx) background += shown.Pixel(xx, y) == kHostBackground;
        return background == 0;
      },
      1000ms, 20ms))
      << background << " pixels of the window's own background still show";
  EXPECT_TRUE(run->Running());
}

// A value in XSCREENSAVER_WINDOW that names no window is refused (status 1)
// before anything is drawn: junk after a real window's id included.
TEST(HostWindowValue, ANonsenseValueIsRefused) {
  Xvfb x(64, 48);
  const Window real = XCreateSimpleWindow(x.Dpy(), x.Root(), 0, 0, 32, 24, 0, 0, 0);
  XMapWindow(x.Dpy(), real);
  XSync(x.Dpy(), False);
  const std::string id = std::to_string(real);
  for (const std::string& value : std::vector<std::string>{id + "abc", id + " ", "0", "-5", "0x1fffffff", "$(reboot)"}) {
    std::vector<std::string> env = SaverEnv(x);
    env.push_back("XSCREENSAVER_WINDOW=" + value);
    Process run({TILEBOUNCE_BIN, "/S"}, env,
                /*quiet=*/true);
    const auto status = run.WaitExit(2000ms);
    ASSERT_TRUE(status.has_value()) << value;
    EXPECT_EQ(*status, 1) << value;
  }
}

}  // namespace
}  // namespace tb::xtest
