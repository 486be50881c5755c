#pragma once
// What the saver does alike on every display, written once: each
// display's test program (Xvfb, sway, KWin, GNOME) runs these tests on
// its own display with INSTANTIATE_SAVER_ON_DISPLAY.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "compositor.h"
#include "input_driver.h"
#include "print_by_name.h"

namespace tb::xtest {
using tb::testing_support::PrintTo;
}

namespace tb::displaytest {

using tb::testing_support::PrintTo;

// A display under test with two outputs of 640 x 480 side by side, each
// showing its part of the test pattern (a compositor's outputs, or the
// halves of an X screen), and the input it takes.
class DisplayUnderTest {
 public:
  // What a program under test may not show on some displays.
  // kTicks: the saver's tiles show the desktop, so that a tick is read.
  enum class Check { kKeysBeneath, kSignals, kServerGone, kHandPace, kIdleCompanion, kIdleHost, kTicks };

  virtual ~DisplayUnderTest() = default;
  virtual testsupport::Compositor& Display() = 0;
  virtual testsupport::InputDriver& Input() = 0;
  // A window of the desktop's that has the keyboard, and the count of the
  // key presses it has had since this call, for as long as the count lives.
  virtual std::function<int()> WindowWithTheKeyboard();
  // What the display (or what runs the saver) takes now to start a
  // program, measured in the same run: a bound on the saver's start adds
  // it to the saver's own share.
  virtual testsupport::Ms StartOverhead() { return wlsupport::AnswerTime(Display()); }
  // Where the display can, keeps every client that connects from now on
  // waiting while `held` (an X server grab): a program started meanwhile
  // gets to the display only once it is let go. Whether it holds.
  virtual bool HoldNewClients(bool /*held*/) { return false; }
  // Where the display can tell, a watch begun before the saver starts
  // that gives, once the saver is stopped, a time before which it cannot
  // have ended its load: it was still getting the picture of the screen.
  class LoadWatch {
   public:
    virtual ~LoadWatch() = default;
    virtual void SaverStarted(pid_t) {}
    // nullopt where the watch caught nothing.
    virtual std::optional<std::chrono::steady_clock::time_point> LoadedAfter() = 0;
  };
  virtual std::unique_ptr<LoadWatch> WatchLoad() { return nullptr; }
  // The idle host a person starts the saver with on this display from
  // outside (swayidle, xss-lock at the X server's saver time), started
  // now to run "tilebounce /S" once the session has been idle `seconds`,
  // and running while this lives; nullptr where there is none
  // (WhyNot(kIdleHost) says why).
  class IdleHost {
   public:
    virtual ~IdleHost() = default;
  };
  virtual std::unique_ptr<IdleHost> StartIdleHost(int /*seconds*/) { return nullptr; }
  // Where the display can tell, a watch begun now of whether any window
  // has been shown since (nullptr where it cannot).
  virtual std::function<bool()> WatchShown() { return nullptr; }
  // Why `check` is not made here, or "" where it is.
  virtual std::string WhyNot(Check) const { return ""; }
  // How tilebounce-idle is started here: its binary, after what runs it
  // as the session's user where that is not the test's.
  virtual std::vector<std::string> IdleCommand() const { return {TILEBOUNCE_IDLE_BIN}; }
  // The least time the display may count as `idle` of idleness (a
  // compositor's coarse timers may fire early).
  virtual testsupport::Ms IdleFloor(testsupport::Ms idle) const { return idle; }
};

// swayidle on the compositor `c`, the idle host of wlroots compositors
// (and the one the manual page shows for Plasma).
std::unique_ptr<DisplayUnderTest::IdleHost> Swayidle(const testsupport::Compositor& c, int seconds);
// swayidle's command line as the README gives it: the saver after
// `seconds`, then the timeouts and hooks in `then`.
std::vector<std::string> SwayidleCommand(int seconds, const std::vector<std::string>& then);

struct DisplayMaker {
  const char* name;
  std::function<std::unique_ptr<DisplayUnderTest>()> make;
};

// The saver on one display: started, waited for, read back.
class DisplayFixture {
 protected:
  explicit DisplayFixture(const DisplayMaker& maker) : display(maker.make()), c(display->Display()) {}

  bool AllCovered();
  bool DesktopBack();
  // Starts the saver (its standard error to `stderr_path`, if given) and
  // waits until it covers both outputs.
  void Start(const std::string& stderr_path = "");
  bool EndedWithin(testsupport::Ms timeout, int status = 0);
  // Starts the saver, stops it as soon as it shows, has `give` send input
  // meanwhile, and lets it go on past its first second: it must still run.
  // Whether it does: a failure is told where not, or `guard_skipped` says
  // why the input could not be given in that second.
  bool StartAndGiveInputInTheGuard(const std::function<void()>& give);
  // The later of the ticks the two outputs show whole, or -1 where neither
  // does (a cursor shows on at most one).
  int TickShownOnEither();
  // Reads the two outputs in turn, `samples` times, `pause(sample)` apart:
  // each read must show one whole tick, none earlier than the last read on
  // its output. The ticks gone by per second, or nullopt (a failure told)
  // where a read does not.
  std::optional<double> WholeTicksPerSecond(int samples, const std::function<testsupport::Ms(int)>& pause = {});

  // The saver is stopped this long after the earliest time it can have
  // loaded at the latest, so as to be sure that its first second is not
  // over (its timers count on the same clock as the test).
  static constexpr testsupport::Ms kLatestStop{950};
  // How many starts may be stopped later than that before the test gives up.
  static constexpr int kGuardStarts = 5;

  std::unique_ptr<DisplayUnderTest> display;
  testsupport::Compositor& c;
  std::unique_ptr<testsupport::Process> saver;
  std::string guard_skipped;
};

class SaverOnDisplay : public DisplayFixture, public ::testing::TestWithParam<DisplayMaker> {
 protected:
  SaverOnDisplay() : DisplayFixture(GetParam()) {}
};

class ExitRulesOnDisplay : public DisplayFixture,
                           public ::testing::TestWithParam<std::tuple<DisplayMaker, testsupport::ExitInput>> {
 protected:
  ExitRulesOnDisplay() : DisplayFixture(std::get<0>(GetParam())) {}
};

// A command line that does not run the saver.
struct CommandLine {
  const char* name;
  std::vector<std::string> args;
};
std::vector<CommandLine> EarlyExits();

class CommandLinesOnDisplay : public DisplayFixture,
                              public ::testing::TestWithParam<std::tuple<DisplayMaker, CommandLine>> {
 protected:
  CommandLinesOnDisplay() : DisplayFixture(std::get<0>(GetParam())) {}
};

// What holds a session awake, for tilebounce-idle to honour: a service
// the tests stand in for, on the system bus (logind) or the session bus,
// with its state while it holds and once it lets go.
struct IdleHold {
  const char* name;
  const char* role;  // bus_stand_in's
  bool system_bus;
  const char* held;
  const char* let_go;
};
std::vector<IdleHold> IdleHolds();

class IdleCompanionOnDisplay : public DisplayFixture, public ::testing::TestWithParam<DisplayMaker> {
 protected:
  IdleCompanionOnDisplay() : DisplayFixture(GetParam()) {}
  // tilebounce-idle started with the pointer put at rest, and the first
  // saver it starts once the idle time has passed (called with
  // ASSERT_NO_FATAL_FAILURE).
  void StartIdleCompanion(std::unique_ptr<testsupport::Process>& idle, std::vector<pid_t>& savers);
};

class IdleHoldsOnDisplay : public DisplayFixture,
                           public ::testing::TestWithParam<std::tuple<DisplayMaker, IdleHold>> {
 protected:
  IdleHoldsOnDisplay() : DisplayFixture(std::get<0>(GetParam())) {}
};

}  // namespace tb::displaytest

// Runs the tests above on the display that `maker` (a DisplayMaker) makes,
// under the name `Name`: the saver's behaviour, the exit rules, and
// tilebounce-idle's.
#define INSTANTIATE_SAVER_ON_DISPLAY(Name, maker)                                                          \
  INSTANTIATE_TEST_SUITE_P(Name, SaverOnDisplay, ::testing::Values(maker));                                \
  INSTANTIATE_EXIT_RULES_ON_DISPLAY(Name, maker);                                                          \
  INSTANTIATE_TEST_SUITE_P(Name, CommandLinesOnDisplay,                                                    \
                           ::testing::Combine(::testing::Values(maker), ::testing::ValuesIn(EarlyExits())), \
                           [](const auto& info) { return std::string(std::get<1>(info.param).name); });    \
  INSTANTIATE_TEST_SUITE_P(Name, IdleCompanionOnDisplay, ::testing::Values(maker));                        \
  INSTANTIATE_TEST_SUITE_P(Name, IdleHoldsOnDisplay,                                                       \
                           ::testing::Combine(::testing::Values(maker), ::testing::ValuesIn(IdleHolds())), \
                           [](const auto& info) { return std::string(std::get<1>(info.param).name); })
#define INSTANTIATE_EXIT_RULES_ON_DISPLAY(Name, maker)                                                     \
  INSTANTIATE_TEST_SUITE_P(Name, ExitRulesOnDisplay,                                                       \
                           ::testing::Combine(::testing::Values(maker),                                    \
                                              ::testing::ValuesIn(tb::testsupport::ExitInputs())),         \
                           [](const auto& info) { return std::string(std::get<1>(info.param).name); })
