// tilebounce-idle on a real X server: Xvfb tells it the idle time through
// its screen-saver extension.
#include <gtest/gtest.h>

#include <X11/extensions/scrnsaver.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <chrono>
#include <tuple>
#include <thread>

#include "idle_support.h"
#include "xvfb_support.h"

namespace tb::xtest {
namespace {

// The environment of an X session alone: no Wayland display, no session
// bus with GNOME's idle monitor.
std::vector<std::string> X11Session(const Xvfb& x) {
  return {"DISPLAY=" + x.Name(), "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
}

std::vector<pid_t> SaversOf(const Process& idle) { return ChildrenNamed(idle.Pid(), "tilebounce"); }

// No saver while held back; after the release, one once the session has
// been idle `idle` again (not at once, though the last input was long
// before), within 2 s more.
void ExpectHeldThenStarted(const InhibitedRun& run, Ms idle = 2000ms) {
  EXPECT_FALSE(run.started_while_held) << "the saver started while the session was held awake";
  ASSERT_TRUE(run.started_after_release.has_value()) << "no saver within the idle time + 2 s of the release";
  EXPECT_GE(*run.started_after_release, idle) << "the saver came before the idle time had passed again";
}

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

// Input while the saver ran, though it did not end it, began a new idle
// period: when the saver is ended otherwise (a signal) after that period
// has lasted the idle time, the next saver comes at once. With no input
// while it ran, none comes until input and the idle time after it.
TEST(IdleCompanionOnXvfb, InputWhileTheSaverRanBeginsANewIdlePeriod) {
  Xvfb x(640, 480);
  PaintRootPattern(x.Dpy());
  MovePointer(x.Dpy(), 300, 200);
  Process idle({TILEBOUNCE_IDLE_BIN, "2"}, X11Session(x));
  ASSERT_NE(WaitForSaverShown(x.Dpy(), Patience() + 2000ms), None) << "no saver after the idle time";
  auto savers = SaversOf(idle);
  ASSERT_EQ(savers.size(), 1U);
  // No input while it runs: ended from outside, it does not come back.
  std::this_thread::sleep_for(2500ms);
  ASSERT_EQ(kill(savers[0], SIGTERM), 0);
  ASSERT_TRUE(WaitUntil([&] { return SaversOf(idle).empty(); }, Patience()));
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(SaversOf(idle).empty()) << "a saver came back with no input since the last";
  // Input (which starts the next saver after the idle time), then input
  // while it runs that does not end it, and the idle time after that.
  MovePointer(x.Dpy(), 310, 200);
  ASSERT_TRUE(WaitUntil([&] { return SaversOf(idle).size() == 1; }, Patience() + 2000ms)) << "no saver after input";
  savers = SaversOf(idle);
  std::this_thread::sleep_for(1200ms);
  MovePointer(x.Dpy(), 311, 200);  // too small a move to end it
  std::this_thread::sleep_for(2500ms);
  ASSERT_EQ(SaversOf(idle), savers) << "the small move ended the saver";
  ASSERT_EQ(kill(savers[0], SIGTERM), 0);
  EXPECT_TRUE(WaitUntil(
      [&] {
        const auto now = SaversOf(idle);
        return !now.empty() && now != savers;
      },
      Patience()))
      << "the idle period that began while the saver ran did not start the next";
}

// What asks an X session to stay awake holds the saver back for three
// times the idle time; once it ends, the saver comes after the whole idle
// time again (not at once, though the last input was long before), within
// 2 s more: a player resetting the server's screen saver every half
// second (which the server counts as input), an idle lock of logind's
// ("systemd-inhibit --what=idle"), the session locked (logind's
// LockedHint: no saver over a lock), an inhibition of GNOME's session
// manager with the idle flag, and one of Plasma's power management (what
// org.freedesktop.ScreenSaver callers hold there), the last three held by
// the tests' stand-ins for those services on private buses.
TEST(IdleCompanionOnXvfb, HoldsBackWhileTheSessionIsAskedToStayAwake) {
  Xvfb x(640, 480);
  PaintRootPattern(x.Dpy());
  {
    SCOPED_TRACE("a player resetting the screen saver");
    std::atomic<bool> playing = true;
    std::thread player([&] {
      Display* d = XOpenDisplay(x.Name().c_str());
      while (playing) {
        XResetScreenSaver(d);
        XFlush(d);
        std::this_thread::sleep_for(500ms);
      }
      XCloseDisplay(d);
    });
    // The player's last reset is the release.
    ExpectHeldThenStarted(RunIdleCompanionHeldBack({TILEBOUNCE_IDLE_BIN}, X11Session(x), 2, 6000ms, 2000ms, [&] {
      playing = false;
      player.join();
      XResetScreenSaver(x.Dpy());
      XFlush(x.Dpy());
    }));
    if (player.joinable()) {
      playing = false;
      player.join();
    }
  }
  // logind: an idle lock, then the session locked (no saver over a lock;
  // after the unlock, the whole idle time again).
  for (const auto& [what, held, let_go] : {std::tuple{"logind's idle lock", "handle-lid-switch:idle:sleep",
                                                      "handle-lid-switch:sleep"},
                                           std::tuple{"the session locked", "locked=1", "locked=0"}}) {
    SCOPED_TRACE(what);
    PrivateBus system_bus;
    auto env = X11Session(x);
    env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + system_bus.Address());
    InhibitService logind("logind", system_bus.Dir(), env, held);
    ExpectHeldThenStarted(
        RunIdleCompanionHeldBack({TILEBOUNCE_IDLE_BIN}, env, 2, 6000ms, 2000ms, [&] { logind.Set(let_go); }));
  }
  // On the session bus: GNOME's session manager (idle and suspend
  // inhibited, then suspend alone), Plasma's power management (the
  // screen's idle changes and sleep inhibited, then sleep alone).
  for (const auto& [role, held, let_go] : {std::tuple{"gnome", "12", "4"}, std::tuple{"plasma", "5", "1"}}) {
    SCOPED_TRACE(role);
    PrivateBus session_bus;
    const std::vector<std::string> env = {"DISPLAY=" + x.Name(), "WAYLAND_DISPLAY=",
                                          "DBUS_SESSION_BUS_ADDRESS=" + session_bus.Address()};
    InhibitService service(role, session_bus.Dir(), env, held);
    ExpectHeldThenStarted(
        RunIdleCompanionHeldBack({TILEBOUNCE_IDLE_BIN}, env, 2, 6000ms, 2000ms, [&] { service.Set(let_go); }));
  }
}

// The same for what tilebounce-idle serves itself where no desktop does.
TEST(IdleCompanionOnXvfb, HoldsBackWhileAPlayerInhibitsThroughItsOwnService) {
  Xvfb x(640, 480);
  PaintRootPattern(x.Dpy());
  // Where no desktop serves org.freedesktop.ScreenSaver, tilebounce-idle
  // does: a player's inhibition (on either path players call) holds until
  // the player lets it go, or leaves the bus. The player comes once the
  // service is there, right after input: the idle time is 3 s.
  for (const bool quits : {false, true}) {
    SCOPED_TRACE(quits ? "a player inhibiting at /ScreenSaver, then quitting"
                       : "a player inhibiting at /org/freedesktop/ScreenSaver, then letting go");
    PrivateBus session_bus;
    std::vector<std::string> env = X11Session(x);
    env.back() = "DBUS_SESSION_BUS_ADDRESS=" + session_bus.Address();
    std::unique_ptr<ScreenSaverInhibitor> player;
    const auto inhibit = [&] {
      ASSERT_TRUE(WaitUntil(
          [&] {
            try {
              player = std::make_unique<ScreenSaverInhibitor>(session_bus.Address(),
                                                              quits ? "/ScreenSaver" : "/org/freedesktop/ScreenSaver");
              return true;
            } catch (const std::runtime_error&) {
              return false;
            }
          },
          1500ms, 10ms))
          << "tilebounce-idle does not serve org.freedesktop.ScreenSaver";
    };
    XResetScreenSaver(x.Dpy());
    XFlush(x.Dpy());
    const auto let_go = [&] {
      if (quits)
        player.reset();
      else
        EXPECT_TRUE(player && player->Release()) << "the inhibition was not let go";
    };
    ExpectHeldThenStarted(RunIdleCompanionHeldBack({TILEBOUNCE_IDLE_BIN}, env, 3, 9000ms, 2000ms, let_go, inhibit),
                          3000ms);
  }
}

// The X server's own screen saver is the person's, and a lock host's
// (xss-lock locks at its time): tilebounce-idle changes none of its
// settings and leaves its external-saver place free, whether the lock host
// starts before it or after it, and starts the saver at its own time all
// the same.
TEST(IdleCompanionOnXvfb, LeavesTheServersSaverToALockHost) {
  Xvfb x(640, 480);
  PaintRootPattern(x.Dpy());
  Display* d = x.Dpy();
  const auto settings = [d] {
    std::array<int, 4> s{};
    XGetScreenSaver(d, &s[0], &s[1], &s[2], &s[3]);
    return s;
  };
  XSetScreenSaver(d, 600, 300, PreferBlanking, AllowExposures);
  XSync(d, False);
  const auto before = settings();
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  const auto lock_host_registered = [&] {
    return XScreenSaverQueryInfo(d, DefaultRootWindow(d), info) != 0 && info->kind == ScreenSaverExternal;
  };
  for (const bool host_first : {true, false}) {
    SCOPED_TRACE(host_first ? "xss-lock first" : "tilebounce-idle first");
    std::unique_ptr<Process> host, idle;
    const auto start_host = [&] {
      host = std::make_unique<Process>(std::vector<std::string>{"xss-lock", "--", "i3lock", "-n"}, X11Session(x),
                                       /*quiet=*/true);
      ASSERT_TRUE(WaitUntil(lock_host_registered, Patience(), 20ms)) << "xss-lock could not be the server's saver";
    };
    if (host_first) start_host();
    MovePointer(d, host_first ? 300 : 301, 200);
    idle = std::make_unique<Process>(std::vector<std::string>{TILEBOUNCE_IDLE_BIN, "2"}, X11Session(x));
    if (!host_first) start_host();
    ASSERT_NE(WaitForSaverShown(d, Patience() + 2000ms), None) << "no saver after the idle time";
    EXPECT_EQ(settings(), before) << "the server's saver settings were changed";
    EXPECT_TRUE(host->Running()) << "xss-lock gave up";
    EXPECT_TRUE(lock_host_registered()) << "xss-lock is no longer the server's saver";
    for (const pid_t saver : ChildrenNamed(idle->Pid(), "tilebounce")) kill(saver, SIGTERM);
    idle.reset();
    host.reset();
    ASSERT_TRUE(WaitUntil([&] { return SaverWindows(d).empty() && !lock_host_registered(); }, Patience()));
  }
  XFree(info);
  EXPECT_EQ(settings(), before);
}

// Where no session tells the idle time, one line and status 1 (an empty
// WAYLAND_DISPLAY is no Wayland session); a bad argument, a usage line and
// status 2.
TEST(IdleCompanion, SaysWhatIsWrongInOneLine) {
  const std::string dir = ::testing::TempDir();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  for (const Case& c : {Case{{"300"}, 1, "no session tells idle time here"}, Case{{"0"}, 2, "usage:"},
                        Case{{"ten"}, 2, "usage:"}, Case{{"5m"}, 2, "usage:"}, Case{{"86401"}, 2, "usage:"},
                        Case{{"5", "6"}, 2, "usage:"}, Case{{}, 2, "usage:"}}) {
    std::vector<std::string> argv = {TILEBOUNCE_IDLE_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::string err = dir + "/idle-stderr.txt";
    Process idle(argv, {"DISPLAY=", EmptyVar("WAYLAND_DISPLAY"), "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"},
                 /*quiet=*/false, err);
    EXPECT_EQ(idle.WaitExit(5000ms), c.status) << argv.size();
    const auto lines = ReadLines(err);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
  }
}

}  // namespace
}  // namespace tb::xtest
