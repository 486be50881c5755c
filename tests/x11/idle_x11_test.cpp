// tilebounce-idle on a real X server: Xvfb tells it the idle time through
// its screen-saver extension.
#include <gtest/gtest.h>

#include <X11/extensions/scrnsaver.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

#include "idle_support.h"
#include "xvfb_support.h"

namespace tb::xtest {

using namespace tb::testsupport;
using namespace tb::xsupport;

namespace {

// The environment of an X session alone: no Wayland display, no session
// bus with GNOME's idle monitor.
std::vector<std::string> X11Session(const Xvfb& x) {
  return {"DISPLAY=" + x.Name(), "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
}

// No saver while held back; after the release, one once the session has
// been idle `idle` again (not at once, though the last input was long
// before), within 2 s more.
void ExpectHeldThenStarted(const InhibitedRun& run, Ms idle = 2000ms) {
  EXPECT_FALSE(run.started_while_held) << "the saver started while the session was held awake";
  ASSERT_TRUE(run.started_after_release.has_value()) << "no saver within the idle time + 2 s of the release";
  EXPECT_GE(*run.started_after_release, idle) << "the saver came before the idle time had passed again";
}

// A player resetting the X server's screen saver every half second (which
// the server counts as input) holds the saver back for three times the
// idle time; once it stops, the saver comes after the whole idle time
// again (not at once, though the last input was long before), within 2 s
// more. (The services that hold any session awake are the display suite's.)
TEST(IdleCompanionOnXvfb, HoldsBackWhileAPlayerResetsTheServersSaver) {
  Xvfb x(640, 480);
  PaintRootPattern(x.Dpy());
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

// How a player's hold through tilebounce-idle's own service ends.
struct PlayerCase {
  const char* name;
  const char* path;  // where the player calls
  std::function<void(const PrivateBus&, std::unique_ptr<ScreenSaverInhibitor>&)> once_held;
  std::function<void(const PrivateBus&, std::unique_ptr<ScreenSaverInhibitor>&, std::unique_ptr<BusStandIn>&)>
      let_go;
};

void PrintTo(const PlayerCase& c, std::ostream* os) { *os << c.name; }

class IdleCompanionsOwnService : public ::testing::TestWithParam<PlayerCase> {};

// The same for what tilebounce-idle serves itself where no desktop does:
// a player's inhibition (on either path players call) holds until the
// player lets it go or leaves the bus, whatever another program asks, or
// until a desktop's own service takes the name over (its callers are its
// own from then). The player comes once the service is there, right
// after input: the idle time is 3 s.
TEST_P(IdleCompanionsOwnService, HoldsBackWhileAPlayerInhibits) {
  const PlayerCase& c = GetParam();
  Xvfb x(640, 480);
  PaintRootPattern(x.Dpy());
  PrivateBus session_bus;
  std::vector<std::string> env = X11Session(x);
  env.back() = "DBUS_SESSION_BUS_ADDRESS=" + session_bus.Address();
  std::unique_ptr<ScreenSaverInhibitor> player;
  std::unique_ptr<BusStandIn> desktop;
  const auto inhibit = [&] {
    ASSERT_TRUE(WaitUntil(
        [&] {
          try {
            player = std::make_unique<ScreenSaverInhibitor>(session_bus.Address(), c.path);
            return true;
          } catch (const std::runtime_error&) {
            return false;
          }
        },
        1500ms, 10ms))
        << "tilebounce-idle does not serve org.freedesktop.ScreenSaver";
    if (c.once_held) c.once_held(session_bus, player);
  };
  XResetScreenSaver(x.Dpy());
  XFlush(x.Dpy());
  ExpectHeldThenStarted(RunIdleCompanionHeldBack(
                            {TILEBOUNCE_IDLE_BIN}, env, 3, 9000ms, 2000ms,
                            [&] { c.let_go(session_bus, player, desktop); }, inhibit),
                        3000ms);
}

INSTANTIATE_TEST_SUITE_P(
    Players, IdleCompanionsOwnService,
    ::testing::Values(
        PlayerCase{"LettingGo", "/org/freedesktop/ScreenSaver", {},
                   [](const PrivateBus&, auto& player, auto&) {
                     EXPECT_TRUE(player && player->Release()) << "the inhibition was not let go";
                   }},
        PlayerCase{"Quitting", "/ScreenSaver", {}, [](const PrivateBus&, auto& player, auto&) { player.reset(); }},
        PlayerCase{"LettingGoAfterAnotherProgramTriedTo", "/org/freedesktop/ScreenSaver",
                   [](const PrivateBus& bus, auto& player) {
                     EXPECT_FALSE(player && UnInhibitAsAnotherProgram(bus.Address(), *player))
                         << "another program let go of the player's inhibition";
                   },
                   [](const PrivateBus&, auto& player, auto&) {
                     EXPECT_TRUE(player && player->Release()) << "the inhibition was not let go";
                   }},
        PlayerCase{"WhenADesktopTakesTheServiceOver", "/org/freedesktop/ScreenSaver", {},
                   [](const PrivateBus& bus, auto&, auto& desktop) {
                     desktop = std::make_unique<BusStandIn>(
                         "freedesktop-lock", bus.Dir(),
                         std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + bus.Address()}, "0");
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program's screen lock, behind GNOME's name or the freedesktop
// one (Plasma's, Xfce's), holds the saver back while it is up.
TEST(IdleCompanionOnXvfb, HoldsBackWhileAnotherProgramsScreenLockIsUp) {
  Xvfb x(640, 480);
  PaintRootPattern(x.Dpy());
  for (const char* lock : {"gnome-lock", "freedesktop-lock"}) {
    SCOPED_TRACE(lock);
    PrivateBus session_bus;
    std::vector<std::string> env = X11Session(x);
    env.back() = "DBUS_SESSION_BUS_ADDRESS=" + session_bus.Address();
    BusStandIn screen_lock(lock, session_bus.Dir(), env, "1");
    XResetScreenSaver(x.Dpy());
    XFlush(x.Dpy());
    ExpectHeldThenStarted(RunIdleCompanionHeldBack({TILEBOUNCE_IDLE_BIN}, env, 2, 6000ms, 2000ms,
                                                   [&] { screen_lock.Set("0"); }));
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
