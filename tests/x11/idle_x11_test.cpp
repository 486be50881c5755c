// tilebounce-idle on a real X server: Xvfb tells it the idle time through
// its screen-saver extension.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "xvfb_support.h"

namespace tb::xtest {
namespace {

// The environment of an X session alone: no Wayland display, no session
// bus with GNOME's idle monitor.
std::vector<std::string> X11Session(const Xvfb& x) {
  return {"DISPLAY=" + x.Name(), "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
}

std::vector<pid_t> SaversOf(const Process& idle) { return ChildrenNamed(idle.Pid(), "tilebounce"); }

// The saver comes once the X server has had no input for the time given,
// once per idle period: not again while it runs (though the server was
// idle that long again meanwhile), not at once after input ended it, and
// again after the next idle time.
TEST(IdleCompanionOnXvfb, StartsTheSaverOncePerIdlePeriod) {
  Xvfb x(640, 480);
  PaintRootPattern(x.Dpy());
  MovePointer(x.Dpy(), 300, 200);
  Process idle({TILEBOUNCE_IDLE_BIN, "2"}, X11Session(x));
  ASSERT_NE(WaitForSaverShown(x.Dpy(), Patience() + 2000ms), None) << "no saver after the idle time";
  const auto first = SaversOf(idle);
  ASSERT_EQ(first.size(), 1U);
  std::this_thread::sleep_for(1200ms);
  MovePointer(x.Dpy(), 301, 200);  // input, but not enough to end the saver
  std::this_thread::sleep_for(2500ms);  // the server has been idle that long again
  EXPECT_EQ(SaversOf(idle), first) << "a second saver was started while one ran";
  const auto key_at = std::chrono::steady_clock::now();
  PressKey(x.Dpy(), "a");
  std::vector<pid_t> second;
  ASSERT_TRUE(WaitUntil(
      [&] {
        second = SaversOf(idle);
        return !second.empty() && second != first;
      },
      Patience() + 4000ms, 10ms))
      << "no saver after the next idle time";
  EXPECT_GE(std::chrono::steady_clock::now() - key_at, 2000ms)
      << "the saver came back before the server was idle its time";
  EXPECT_EQ(second.size(), 1U);
  EXPECT_NE(WaitForSaverShown(x.Dpy(), Patience()), None);
  EXPECT_TRUE(idle.Running());
}

// Where no session tells the idle time, one line and status 1; a bad
// argument, a usage line and status 2.
TEST(IdleCompanion, SaysWhatIsWrongInOneLine) {
  const std::string dir = ::testing::TempDir();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  for (const Case& c : {Case{{"300"}, 1, "no session tells idle time"}, Case{{"0"}, 2, "usage:"},
                        Case{{"ten"}, 2, "usage:"}, Case{{}, 2, "usage:"}}) {
    std::vector<std::string> argv = {TILEBOUNCE_IDLE_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::string err = dir + "/idle-stderr.txt";
    Process idle(argv, {"DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"},
                 /*quiet=*/false, err);
    EXPECT_EQ(idle.WaitExit(5000ms), c.status) << argv.size();
    const auto lines = ReadLines(err);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
  }
}

}  // namespace
}  // namespace tb::xtest
