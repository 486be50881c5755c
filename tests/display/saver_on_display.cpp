// The saver's behaviour that every display must show alike: its ticks,
// its exit rules, its first second, its one copy, its ways out.
#include "saver_on_display.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "output_ticks.h"

namespace tb::displaytest {

using namespace tb::testsupport;
using namespace tb::wlsupport;

std::vector<CommandLine> EarlyExits() {
  return {{"Empty", {}},
          {"Preview", {"/p", "1234"}},
          {"PreviewUpperCase", {"/P", "1234"}},
          {"Settings", {"/c:1234"}},
          {"SettingsAlone", {"/C"}},
          {"Password", {"/A"}},
          {"NoSlash", {"S"}},
          {"Dash", {"-S"}},
          {"NotUtf8", {"\xFF\xFE", "/S"}},
          {"ManyArguments", std::vector<std::string>(5000, "x/S")}};
}

// The README's line: the saver started in the background, so that
// swayidle (which waits for each command, as -w has it, for before-sleep's
// sake) goes on to fire its later timeouts while the saver shows.
std::vector<std::string> SwayidleCommand(int seconds, const std::vector<std::string>& then) {
  std::vector<std::string> argv = {"swayidle", "-w", "timeout", std::to_string(seconds),
                                   std::string(TILEBOUNCE_BIN) + " /S &"};
  argv.insert(argv.end(), then.begin(), then.end());
  return argv;
}

std::unique_ptr<DisplayUnderTest::IdleHost> Swayidle(const Compositor& c, int seconds) {
  struct Host : DisplayUnderTest::IdleHost {
    std::unique_ptr<Process> swayidle;
  };
  auto host = std::make_unique<Host>();
  host->swayidle = std::make_unique<Process>(SwayidleCommand(seconds, {}), c.ClientEnv(), /*quiet=*/true);
  return host;
}

std::function<int()> DisplayUnderTest::WindowWithTheKeyboard() {
  auto window = std::make_shared<KeyWitness>(Display());
  return [window] { return window->Presses(); };
}

bool DisplayFixture::AllCovered() {
  return WaitUntil([this] { return CoverShows(c, 0) && CoverShows(c, 1); }, Patience(), 10ms);
}

bool DisplayFixture::DesktopBack() {
  return WaitUntil([this] { return PatternShows(c, 0) && PatternShows(c, 1); }, Patience(), 20ms);
}

void DisplayFixture::Start(const std::string& stderr_path) {
  saver = StartSaver(c, {"/S"}, {}, stderr_path);
  ASSERT_TRUE(AllCovered()) << "the saver does not cover both outputs";
}

bool DisplayFixture::EndedWithin(Ms timeout, int status) {
  const auto ended = saver->WaitExit(timeout);
  return ended.has_value() && *ended == status;
}

// The saver arms a second after its load at the soonest, and it loads
// after its start, after its display lets it in, and after it has the
// picture of the screen; stopped before that second is over, it cannot
// arm while stopped. So the input given while it is stopped was made in
// its first second, and it reads that input only after, late, as a busy
// machine or compositor may hand it over. A saver stopped too long after
// the latest of those bounds to be sure of that is ended and started
// again, before any input is given.
bool DisplayFixture::StartAndGiveInputInTheGuard(const std::function<void()>& give) {
  // That it went on is read from its ticks.
  if (const std::string why = display->WhyNot(DisplayUnderTest::Check::kTicks); !why.empty()) {
    guard_skipped = why;
    return false;
  }
  const Ms start_overhead = display->StartOverhead();
  auto load_after = std::chrono::steady_clock::now();
  std::string late;  // how late each start that was given up was stopped
  for (int attempt = 1;; ++attempt) {
    const auto load = display->WatchLoad();
    load_after = std::chrono::steady_clock::now();
    if (display->HoldNewClients(true)) {
      saver = StartSaver(c, {"/S"});
      std::this_thread::sleep_for(start_overhead + 50ms);
      display->HoldNewClients(false);
      load_after = std::chrono::steady_clock::now();
    } else {
      saver = StartSaver(c, {"/S"});
    }
    if (load) load->SaverStarted(saver->Pid());
    // Stopped as soon as one output shows it (each look back at a busy
    // compositor's screen takes a while), then timed: past the stop it
    // runs no more of its own code, its timers included. Stopped, it shows
    // what it had shown; where a cover is not up yet on the other output,
    // it goes on a moment and is stopped again.
    std::chrono::steady_clock::time_point stopped_by;
    bool covered = false;
    do {
      if (!WaitUntil([this] { return CoverShows(c, 0); }, Patience(), 10ms)) {
        ADD_FAILURE() << "the saver does not cover the first output";
        return false;
      }
      saver->Signal(SIGSTOP);
      stopped_by = std::chrono::steady_clock::now();
      covered = CoverShows(c, 0) && CoverShows(c, 1);
      if (!covered) {
        saver->Signal(SIGCONT);
        std::this_thread::sleep_for(5ms);
      }
    } while (!covered && stopped_by - load_after < kLatestStop);
    if (load)
      if (const auto loaded = load->LoadedAfter()) load_after = std::max(load_after, *loaded);
    const auto stopped_after = std::chrono::duration_cast<Ms>(stopped_by - load_after);
    if (covered && stopped_after < kLatestStop) {
      ::testing::Test::RecordProperty("guard_starts", attempt);
      ::testing::Test::RecordProperty("stopped_after_load_ms", static_cast<int>(stopped_after.count()));
      break;
    }
    saver.reset();
    if (!DesktopBack()) {
      ADD_FAILURE() << "the desktop is not back after the saver was killed";
      return false;
    }
    late += (late.empty() ? "" : ", ") + std::to_string(stopped_after.count()) + " ms";
    // Where the machine is so busy that no start can be timed so, the
    // test cannot tell what the saver does with such input: it says so and
    // judges nothing.
    if (attempt == kGuardStarts) {
      guard_skipped = "the saver could not be stopped surely inside its first second on this busy machine, " +
                      std::to_string(kGuardStarts) + " times (" + late + "), so input of that second cannot be given";
      return false;
    }
  }
  display->Input().SetHeld(true);
  give();
  display->Input().SetHeld(false);
  std::this_thread::sleep_until(load_after + 1300ms);
  saver->Signal(SIGCONT);
  // Its first second is long over: resumed, it reads what was given, and
  // its timers fire together, the one that arms it among them. Two ticks
  // past any it shows now, it has read the input and armed, however busy
  // the machine. (A tick is read whole on the output without the cursor,
  // which it hides once it has read the pointer's arrival.)
  int tick = -1;
  const bool went_on = WaitUntil([&] { return !saver->Running() || (tick = TickShownOnEither()) >= 0; },
                                        Patience(), 10ms) &&
                       WaitUntil([&] { return !saver->Running() || TickShownOnEither() >= tick + 2; },
                                        Patience(), 10ms);
  if (!saver->Running()) {
    ADD_FAILURE() << "ended by input made during the first second";
    return false;
  }
  if (!went_on) {
    ADD_FAILURE() << "the saver does not go on once resumed";
    return false;
  }
  return true;
}

int DisplayFixture::TickShownOnEither() { return std::max(TickShownOn(c, 0), TickShownOn(c, 1)); }

std::optional<double> DisplayFixture::WholeTicksPerSecond(int samples, const std::function<Ms(int)>& pause) {
  const auto start = std::chrono::steady_clock::now();
  int first = -1, last[2] = {-1, -1};
  for (int sample = 0; sample < samples; ++sample) {
    const int output = sample % 2;
    const int tick = TickShownOn(c, output);
    if (tick < 0) {
      ADD_FAILURE() << "sample " << sample << " on output " << output << " is not a whole tick";
      return std::nullopt;
    }
    if (tick < last[output]) {
      ADD_FAILURE() << "tiles went back in time on output " << output;
      return std::nullopt;
    }
    if (first < 0) first = tick;
    last[output] = tick;
    if (pause) std::this_thread::sleep_for(pause(sample));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return (std::max(last[0], last[1]) - first) / seconds;
}

namespace {

// Skips the test where `check` is not made on this display.
#define SKIP_UNLESS_MADE_HERE(check)                                                  \
  if (const std::string why = display->WhyNot(DisplayUnderTest::Check::check); !why.empty()) \
  GTEST_SKIP() << why

// Has `give` send input in the saver's first second; the test ends there
// where it could not, failed, or skipped with the reason where the machine
// was too busy to time it.
#define GIVE_IN_THE_GUARD(...)                                 \
  if (!StartAndGiveInputInTheGuard(__VA_ARGS__)) {             \
    if (!guard_skipped.empty()) GTEST_SKIP() << guard_skipped; \
    return;                                                    \
  }

// Where the pointer waits for the jump of the exit rules: armed, it jumps
// from 638 to 641, from the first output to the second.
constexpr int kJumpX = 637;

// From its first frame on, each output shows the tiles of one whole tick
// (never some moved and others not), pixel for pixel: the desktop that
// was there, cut into tiles, each in its border, black between them;
// tiles that cross from one output to the other included. The ticks go
// forward.
TEST_P(SaverOnDisplay, EachOutputShowsWholeTicksOfTheDesktopInTiles) {
  SKIP_UNLESS_MADE_HERE(kTicks);
  Start();
  EXPECT_TRUE(WholeTicksPerSecond(12).has_value());
}

// Each input is ignored in the first second, is not held for later, and
// ends the saver at once once it is armed; the desktop is back on both
// outputs.
TEST_P(ExitRulesOnDisplay, EndOnlyAfterTheFirstSecond) {
  const ExitInput& input = std::get<1>(GetParam());
  display->Input().MoveTo(kJumpX, 100);
  GIVE_IN_THE_GUARD([&] { input.send(display->Input()); });
  input.send(display->Input());
  EXPECT_TRUE(EndedWithin(500ms));
  EXPECT_TRUE(DesktopBack());
}

// Moves in the first second, one onto the other output among them (where
// the pointer enters another cover on Wayland), are ignored and not
// remembered: after it, the first move only records, a 2-pixel move keeps
// the saver, and a 10-pixel jump ends it. (Windows once replayed a
// position from the first second out of its pointer history, so the first
// small move looked like a jump.)
TEST_P(SaverOnDisplay, MovesDuringTheFirstSecondAreNotCarriedPastIt) {
  InputDriver& input = display->Input();
  input.MoveTo(560, 100);
  GIVE_IN_THE_GUARD([&] {
    for (int i = 0; i < 10; ++i) {
      input.MoveBy(10, 0);
      std::this_thread::sleep_for(20ms);
    }
  });
  input.MoveBy(100, 100);
  input.BetweenMoves(50ms);
  input.MoveBy(2, 0);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(saver->Running()) << "the first moves after the first second ended it";
  input.MoveBy(10, 0);
  EXPECT_TRUE(EndedWithin(500ms));
}

// The first second as a hand gives it: a key, buttons and pointer jumps
// come while the saver runs (not stopped), read as they come. None ends
// it, and none is remembered past the second: the first move after it
// only records where the pointer is, and the next jump ends it.
TEST_P(SaverOnDisplay, AHandsInputInTheFirstSecondIsForgotten) {
  InputDriver& input = display->Input();
  input.MoveTo(700, 300);
  const Ms start_overhead = display->StartOverhead();
  std::chrono::steady_clock::time_point shown;
  std::string late;
  for (int attempt = 1;; ++attempt) {
    // The saver cannot have loaded (and begun its second) before the
    // display let it in.
    if (display->HoldNewClients(true)) {
      saver = StartSaver(c, {"/S"});
      std::this_thread::sleep_for(start_overhead + 50ms);
      display->HoldNewClients(false);
    } else {
      saver = StartSaver(c, {"/S"});
    }
    const auto let_in = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([this] { return CoverShows(c, 0); }, Patience(), 5ms))
        << "the saver does not cover the first output (starts given up: " << late << ")";
    shown = std::chrono::steady_clock::now();
    input.Key(KEY_A);
    input.Click(BTN_LEFT);
    input.Key(KEY_ESC);
    input.Click(BTN_RIGHT);
    for (const auto& [x, y] : {std::pair{600, 400}, {100, 100}, {500, 420}, {150, 150}, {200, 200}}) input.MoveTo(x, y);
    const auto given = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - let_in);
    if (given < kLatestStop) break;
    // Too late to be sure the input came in the first second: again.
    saver.reset();
    ASSERT_TRUE(DesktopBack()) << "the desktop is not back after the saver was killed";
    late += (late.empty() ? "" : ", ") + std::to_string(given.count()) + " ms";
    if (attempt == kGuardStarts)
      GTEST_SKIP() << "the input could not be given surely inside the saver's first second on this busy machine ("
                   << late << ")";
  }
  std::this_thread::sleep_until(shown + 1200ms);
  ASSERT_TRUE(saver->Running()) << "ended by input made during the first second";
  input.MoveTo(300, 300);
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(saver->Running()) << "the first move after the first second ended it";
  input.MoveTo(310, 310);
  EXPECT_TRUE(EndedWithin(500ms));
}

// A pointer drifting 2 pixels at a time never ends the saver, also where
// it passes from one output to the other.
TEST_P(SaverOnDisplay, ARunOfSmallMovesDoesNotEndIt) {
  InputDriver& input = display->Input();
  input.MoveTo(560, 100);
  Start();
  std::this_thread::sleep_for(1200ms);
  for (int i = 0; i < 80; ++i) {
    input.MoveBy(2, 1);
    input.BetweenMoves(4ms);
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(saver->Running());
  input.MoveBy(-300, 200);
  EXPECT_TRUE(EndedWithin(500ms));
}

// A hand drifting down at its own pace, 2 pixels every 8 ms (a mouse
// reports 125 times a second), whatever the saver is doing meanwhile:
// however the system merges the moves that wait for the saver, it sees a
// drift, not a jump.
TEST_P(SaverOnDisplay, ADriftAtAHandsPaceDoesNotEndIt) {
  SKIP_UNLESS_MADE_HERE(kHandPace);
  InputDriver& input = display->Input();
  input.MoveTo(430, 40);
  Start();
  std::this_thread::sleep_for(1200ms);
  for (int i = 0; i < 100; ++i) {
    input.MoveBy(0, 2);
    std::this_thread::sleep_for(8ms);
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(saver->Running()) << "a drift ended it";
  input.MoveBy(0, -40);
  EXPECT_TRUE(EndedWithin(500ms));
}

// The keys pressed while the saver shows, the one that ends it included,
// go to the saver, not to the window that had the keyboard beneath it;
// that window has it again afterwards.
TEST_P(SaverOnDisplay, KeysDoNotReachTheWindowBeneath) {
  SKIP_UNLESS_MADE_HERE(kKeysBeneath);
  InputDriver& input = display->Input();
  const auto presses = display->WindowWithTheKeyboard();
  input.Key(KEY_A);
  ASSERT_TRUE(WaitUntil([&] { return presses() == 1; }, Patience())) << "keys do not reach the window";
  Start();
  input.Key(KEY_B);  // in the first second: ignored, but the saver's
  std::this_thread::sleep_for(1300ms);
  const int before_last = presses();
  input.Key(KEY_C);
  EXPECT_TRUE(EndedWithin(500ms));
  EXPECT_EQ(presses(), 1) << "a key pressed over the saver reached the window beneath (the window had "
                          << before_last << " before the key that ends the saver)";
  input.Key(KEY_D);
  EXPECT_TRUE(WaitUntil([&] { return presses() == 2; }, Patience()))
      << "the window does not have the keyboard back";
}

// A copy that was killed leaves nothing behind: its covers go with it,
// and the next copy runs.
TEST_P(SaverOnDisplay, ACopyStartsAfterAnotherWasKilled) {
  Start();
  saver->Signal(SIGKILL);
  ASSERT_TRUE(saver->WaitExit(Slack(1000ms)).has_value()) << "a killed saver is still there";
  ASSERT_TRUE(DesktopBack()) << "a killed saver's covers stay";
  Start();
  EXPECT_TRUE(saver->Running());
}

// Every command line but /S ends at once with status 0 (its own share is
// bounded; what the display takes to start a program, measured meanwhile,
// comes on top) and shows nothing: no window, where the display can tell,
// and the desktop on every output.
TEST_P(CommandLinesOnDisplay, EndAtOnceAndShowNothing) {
  const Ms overhead = display->StartOverhead();
  const auto shown = display->WatchShown();
  const auto began = std::chrono::steady_clock::now();
  saver = StartSaver(c, std::get<1>(GetParam()).args);
  const auto status = saver->WaitExit(Patience());
  const auto took = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - began);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_EQ(*status, 0);
  EXPECT_LE(took, overhead + 1000ms) << "ended after " << took.count() << " ms, of which the display's start of a "
                                     << "program " << overhead.count() << " ms";
  if (shown) {
    EXPECT_FALSE(shown()) << "a window was shown";
  }
  EXPECT_TRUE(PatternShows(c, 0) && PatternShows(c, 1)) << "something covers the desktop";
}

// The saver started from outside by the display's idle host, as a person
// sets it up: it comes after the idle time, not before, and a key ends it.
TEST_P(SaverOnDisplay, AnIdleHostStartsItAfterItsTime) {
  SKIP_UNLESS_MADE_HERE(kIdleHost);
  InputDriver& input = display->Input();
  const auto host = display->StartIdleHost(1);
  ASSERT_NE(host, nullptr) << "the idle host did not start";
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(PatternShows(c, 0)) << "started before the idle time";
  ASSERT_TRUE(AllCovered()) << "the idle host did not start the saver";
  std::this_thread::sleep_for(1200ms);  // past its first second
  input.Key(KEY_SPACE);
  EXPECT_TRUE(DesktopBack());
}

// One copy at a time: a second ends at once, and the first goes on and
// keeps the keyboard: it does not take the keyboard's going for a lock
// screen's coming (it would end by itself), and a key ends it.
TEST_P(SaverOnDisplay, OneCopyAtATime) {
  InputDriver& input = display->Input();  // the keyboard is plugged in before the saver starts
  Start();
  const auto shown = std::chrono::steady_clock::now();
  auto second = StartSaver(c, {"/S"});
  // Its own share is bounded; what the display takes to start a program,
  // measured meanwhile, comes on top.
  const auto status = second->WaitExit(1000ms + display->StartOverhead());
  ASSERT_TRUE(status.has_value()) << "a second copy runs";
  EXPECT_EQ(*status, 0);
  // Past the first copy's first second, and well past the half second
  // in which it would take a keyboard gone to the second for a lock's.
  std::this_thread::sleep_until(std::max(shown + 1200ms, std::chrono::steady_clock::now() + 1000ms));
  ASSERT_TRUE(saver->Running()) << "the first copy ended when the second did";
  if (display->WhyNot(DisplayUnderTest::Check::kTicks).empty())
    EXPECT_GE(TickShownOnEither(), 0) << "the first copy's tiles no longer show";
  else
    EXPECT_TRUE(AllCovered()) << "the first copy's covers no longer show";
  input.Key(KEY_SPACE);
  EXPECT_TRUE(DesktopBack()) << "a key no longer ends the first copy";
}

// SIGTERM, SIGINT and SIGHUP (a session's end) each end the saver at
// once with status 0, and the desktop is back.
TEST_P(SaverOnDisplay, SignalsEndItAndTheDesktopIsBack) {
  SKIP_UNLESS_MADE_HERE(kSignals);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(sig));
    Start();
    saver->Signal(sig);
    EXPECT_TRUE(EndedWithin(500ms));
    EXPECT_TRUE(DesktopBack());
  }
}

// The display server gone (crashed, or the session ended): the saver
// ends within a second with status 1 and one line (after any it wrote at
// its start, as where its tiles are blank).
TEST_P(SaverOnDisplay, EndsWithOneLineWhenTheDisplayGoes) {
  SKIP_UNLESS_MADE_HERE(kServerGone);
  const std::string dir = MakeTempDir("/tmp/tilebounce-gone-");
  Start(dir + "/stderr.txt");
  const std::size_t at_start = ReadLines(dir + "/stderr.txt").size();
  c.Server().Signal(SIGKILL);
  EXPECT_TRUE(EndedWithin(1000ms, 1));
  EXPECT_EQ(ReadLines(dir + "/stderr.txt").size(), at_start + 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tb::displaytest
