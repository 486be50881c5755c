// tilebounce-idle on every display alike: the saver once per idle period,
// a new period begun by input while the saver ran, and the services that
// hold a session awake honoured, with the whole idle time counted anew
// once they let go.
#include "saver_on_display.h"

#include <signal.h>

#include <chrono>
#include <thread>

namespace tb::displaytest {

using namespace tb::testsupport;

std::vector<IdleHold> IdleHolds() {
  return {
      // logind's block lock of kind idle ("systemd-inhibit --what=idle").
      {"LogindIdleLock", "logind", true, "handle-lid-switch:idle:sleep", "handle-lid-switch:sleep"},
      // The session locked (logind's LockedHint): no saver over a lock.
      {"SessionLocked", "logind", true, "locked=1", "locked=0"},
      // GNOME's session manager: idle and suspend inhibited, then suspend alone.
      {"GnomeSessionManager", "gnome", false, "12", "4"},
      // Plasma's power management: the screen's idle changes and sleep
      // inhibited (what org.freedesktop.ScreenSaver callers hold there),
      // then sleep alone.
      {"PlasmaPowerManagement", "plasma", false, "5", "1"},
  };
}

namespace {

using testsupport::ChildrenNamed;
using testsupport::Patience;
using testsupport::WaitUntil;

#define SKIP_UNLESS_IDLE_HERE()                                                                          \
  if (const std::string why = display->WhyNot(DisplayUnderTest::Check::kIdleCompanion); !why.empty()) \
  GTEST_SKIP() << why

constexpr int kIdleSeconds = 2;
constexpr Ms kIdle{kIdleSeconds * 1000};

std::vector<pid_t> SaversOf(const Process& idle) { return ChildrenNamed(idle.Pid(), "tilebounce"); }

// The session bus `env` names, or "" where it names none.
std::string SessionBusOf(const std::vector<std::string>& env) {
  const std::string key = "DBUS_SESSION_BUS_ADDRESS=";
  for (const std::string& e : env)
    if (e.rfind(key, 0) == 0 && e.size() > key.size()) return e.substr(key.size());
  return "";
}

// The display's session as tilebounce-idle sees it: the display's own
// session bus where it has one, else `session_bus` (or none at all).
std::vector<std::string> IdleEnv(const Compositor& c, const std::string& session_bus = "") {
  std::vector<std::string> env = c.ClientEnv();
  if (SessionBusOf(env).empty())
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + (session_bus.empty() ? "unix:path=/nonexistent" : session_bus));
  return env;
}

std::vector<std::string> IdleArgv(const DisplayUnderTest& d, int seconds) {
  std::vector<std::string> argv = d.IdleCommand();
  argv.push_back(std::to_string(seconds));
  return argv;
}

}  // namespace

void IdleCompanionOnDisplay::StartIdleCompanion(std::unique_ptr<Process>& idle, std::vector<pid_t>& savers) {
  display->Input().MoveTo(300, 200);
  idle = std::make_unique<Process>(IdleArgv(*display, kIdleSeconds), IdleEnv(c));
  ASSERT_TRUE(AllCovered()) << "no saver after the idle time";
  savers = SaversOf(*idle);
  ASSERT_EQ(savers.size(), 1U);
}

namespace {

// The saver comes once the session has had no input for the time given,
// once per idle period: not again while it runs (though the session was
// idle that long again meanwhile), not at once after input ended it, and
// again after the next idle time; that one ends at input too.
TEST_P(IdleCompanionOnDisplay, StartsTheSaverOncePerIdlePeriod) {
  SKIP_UNLESS_IDLE_HERE();
  InputDriver& input = display->Input();
  std::unique_ptr<Process> started;
  std::vector<pid_t> first;
  ASSERT_NO_FATAL_FAILURE(StartIdleCompanion(started, first));
  Process& idle = *started;
  std::this_thread::sleep_for(1200ms);
  input.MoveBy(1, 0);  // input, but not enough to end the saver
  std::this_thread::sleep_for(kIdle + 500ms);  // the session has been idle that long again
  EXPECT_EQ(SaversOf(idle), first) << "a second saver was started while one ran";
  const auto key_at = std::chrono::steady_clock::now();
  input.Key(KEY_A);
  EXPECT_TRUE(DesktopBack()) << "the key did not end the saver";
  std::vector<pid_t> second;
  ASSERT_TRUE(WaitUntil(
      [&] {
        second = SaversOf(idle);
        return !second.empty() && second != first;
      },
      Patience() + kIdle + 2000ms, 10ms))
      << "no saver after the next idle time";
  EXPECT_GE(std::chrono::steady_clock::now() - key_at, display->IdleFloor(kIdle))
      << "the saver came back before the session was idle its time";
  ASSERT_EQ(second.size(), 1U);
  EXPECT_TRUE(AllCovered());
  std::this_thread::sleep_for(1200ms);  // past its first second
  input.Key(KEY_A);
  EXPECT_TRUE(DesktopBack());
  EXPECT_TRUE(idle.Running());
}

// Input while the saver ran, though it did not end it, began a new idle
// period: when the saver is ended otherwise (a signal) after that period
// has lasted the idle time, the next saver comes at once. With no input
// while it ran, none comes until input and the idle time after it.
TEST_P(IdleCompanionOnDisplay, InputWhileTheSaverRanBeginsANewIdlePeriod) {
  SKIP_UNLESS_IDLE_HERE();
  InputDriver& input = display->Input();
  std::unique_ptr<Process> started;
  std::vector<pid_t> savers;
  ASSERT_NO_FATAL_FAILURE(StartIdleCompanion(started, savers));
  Process& idle = *started;
  // No input while it runs: ended from outside, it does not come back.
  std::this_thread::sleep_for(kIdle + 500ms);
  ASSERT_EQ(kill(savers[0], SIGTERM), 0);
  ASSERT_TRUE(WaitUntil([&] { return SaversOf(idle).empty(); }, Patience()));
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(SaversOf(idle).empty()) << "a saver came back with no input since the last";
  // Input (which starts the next saver after the idle time), then input
  // while it runs that does not end it, and the idle time after that.
  input.MoveBy(10, 0);
  ASSERT_TRUE(WaitUntil([&] { return SaversOf(idle).size() == 1; }, Patience() + kIdle)) << "no saver after input";
  savers = SaversOf(idle);
  std::this_thread::sleep_for(1200ms);
  input.MoveBy(1, 0);  // too small a move to end it
  std::this_thread::sleep_for(kIdle + 500ms);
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

// What holds the session awake holds the saver back for three times the
// idle time; once it lets go, the saver comes after the whole idle time
// again (not at once, though the last input was long before), within 2 s
// more. The service is the tests' stand-in: logind on a system bus of the
// test's own, the others on the display's session bus (or one of the
// test's own where the display has none).
TEST_P(IdleHoldsOnDisplay, HoldBackUntilLetGoThenTheWholeIdleTime) {
  SKIP_UNLESS_IDLE_HERE();
  const IdleHold& hold = std::get<1>(GetParam());
  testsupport::PrivateBus bus;
  std::vector<std::string> env = IdleEnv(c, hold.system_bus ? "" : bus.Address());
  if (hold.system_bus) env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + bus.Address());
  // The stand-in's state and readiness files are kept beside that bus.
  testsupport::BusStandIn service(hold.role, bus.Dir(), env, hold.held);
  display->Input().MoveTo(300, 200);
  // While it is held back and nothing changes, tilebounce-idle asks
  // nothing more: the service's signal of the release wakes it.
  long answers_while_held = 0;
  const auto let_go = [&] {
    const long before = service.Answers();
    std::this_thread::sleep_for(1500ms);
    answers_while_held = service.Answers() - before;
    service.Set(hold.let_go);
  };
  const InhibitedRun run =
      RunIdleCompanionHeldBack(display->IdleCommand(), env, kIdleSeconds, 3 * kIdle, 2000ms, let_go);
  EXPECT_EQ(answers_while_held, 0) << "tilebounce-idle asked again while nothing changed";
  EXPECT_FALSE(run.started_while_held) << "the saver started while the session was held awake";
  ASSERT_TRUE(run.started_after_release.has_value()) << "no saver within the idle time + 2 s of the release";
  EXPECT_GE(*run.started_after_release, display->IdleFloor(kIdle))
      << "the saver came before the idle time had passed again";
}

}  // namespace
}  // namespace tb::displaytest
