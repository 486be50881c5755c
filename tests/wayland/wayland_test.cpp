// The saver on a real Wayland compositor: a headless sway with two
// outputs side by side, read back with grim, typed on and pointed at
// with a virtual keyboard and pointer of the test's own.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <wayland-server.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "output_ticks.h"
#include "over_a_lock.h"
#include "saver_on_display.h"
#include "strict_compositor.h"
#include "sway_support.h"
#include "tile_frames.h"

namespace tb::wltest {

using namespace tb::testsupport;
using namespace tb::wlsupport;
using namespace tb::displaytest;

namespace {

using testsupport::Rect;

class SwayDisplay : public DisplayUnderTest {
 public:
  Compositor& Display() override { return sway; }
  // The pointer and keyboard are plugged in when first used.
  InputDriver& Input() override {
    if (!input) input = std::make_unique<VirtualInput>(sway);
    return *input;
  }
  std::unique_ptr<IdleHost> StartIdleHost(int seconds) override { return Swayidle(sway, seconds); }
  Sway sway{{{0, 0, 640, 480}, {640, 0, 640, 480}}};
  std::unique_ptr<VirtualInput> input;
};

const DisplayMaker kSway{"Sway", [] { return std::make_unique<SwayDisplay>(); }};

class SaverOnSway : public DisplayFixture, public ::testing::Test {
 protected:
  SaverOnSway() : DisplayFixture(kSway), sway(static_cast<SwayDisplay&>(*display).sway) {}
  int TickShownOn(int index, Rect check = {}) { return displaytest::TickShownOn(sway, index, check); }
  Sway& sway;
};

// The tiles drift at about 60 ticks a second, each output showing whole
// ticks all along.
TEST_F(SaverOnSway, TheTilesDriftAtAbout60TicksASecond) {
  Start();
  const auto rate = WholeTicksPerSecond(24, [](int sample) { return Ms(5 + sample % 7); });
  ASSERT_TRUE(rate.has_value());
  // Loose bounds: the exact rate is the benchmark's to measure.
  EXPECT_GT(*rate, 30) << "ticks per second";
  EXPECT_LT(*rate, 65) << "ticks per second";
}

// Sway stopped while the hand moves (onto the other output, whose cover
// the pointer enters), clicks and turns the wheel in the saver's first
// second hands that input over only after the second is over, stamped with
// when the hand made it (an enter has no stamp of its own): it does not
// end the saver, nor is a place of that time remembered. Input made after
// it still does.
TEST_F(SaverOnSway, InputTheCompositorHandsOverLateIsJudgedByWhenItWasMade) {
  InputDriver& input = display->Input();
  input.MoveTo(560, 100);
  const auto started = std::chrono::steady_clock::now();
  Start();
  ASSERT_LT(std::chrono::steady_clock::now() - started, kLatestStop) << "shown too late to give input in its first second";
  sway.Server().Signal(SIGSTOP);
  input.SetHeld(true);
  for (int i = 0; i < 10; ++i) {
    input.MoveBy(20, 0);
    std::this_thread::sleep_for(10ms);
  }
  input.Click(BTN_LEFT);
  input.Wheel();
  input.SetHeld(false);
  std::this_thread::sleep_until(started + 1300ms);
  sway.Server().Signal(SIGCONT);
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(saver->Running()) << "ended by input made during the first second";
  input.MoveBy(100, 100);
  input.BetweenMoves(50ms);
  input.MoveBy(2, 0);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(saver->Running()) << "a place from the first second was remembered";
  input.Click(BTN_LEFT);
  EXPECT_TRUE(EndedWithin(500ms));
}

// The display named by its socket's full path, as libwayland allows, is
// the same display: one copy runs, whichever way each names it. The lock
// stays in the runtime directory whatever the name holds.
TEST_F(SaverOnSway, OneCopyWhicheverWayTheDisplayIsNamed) {
  const std::string run_dir = std::filesystem::path(sway.Socket()).parent_path();
  const std::string socket_name = std::filesystem::path(sway.Socket()).filename();
  const auto named = [&](const std::string& name) {
    std::vector<std::string> env = sway.ClientEnv();
    for (std::string& e : env)
      if (e.starts_with("WAYLAND_DISPLAY=")) e = "WAYLAND_DISPLAY=" + name;
    return std::make_unique<Process>(std::vector<std::string>{TILEBOUNCE_BIN, "/S"}, env);
  };
  saver = named(sway.Socket());
  ASSERT_TRUE(AllCovered());
  for (const std::string& name : {socket_name, sway.Socket(), "../run/" + socket_name}) {
    auto second = named(name);
    const auto status = second->WaitExit(1000ms + AnswerTime(sway));
    ASSERT_TRUE(status.has_value()) << "a second copy runs, named " << name;
    EXPECT_EQ(*status, 0) << name;
  }
  EXPECT_TRUE(saver->Running());
  const auto locks_in = [](const std::filesystem::path& dir) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      n += entry.path().filename().string().starts_with("tilebounce") ? 1 : 0;
    return n;
  };
  EXPECT_EQ(locks_in(run_dir), 1);
  EXPECT_EQ(locks_in(std::filesystem::path(run_dir).parent_path()), 0);
}

// A mouse (and keyboard) unplugged while the saver runs, and plugged in
// again: its moves still end it (the seat's new pointer is the one
// listened to).
TEST_F(SaverOnSway, AMousePluggedInAgainStillEndsIt) {
  Start();
  {
    VirtualInput first(sway);
    first.MoveTo(320, 240);
  }
  std::this_thread::sleep_for(1300ms);
  ASSERT_TRUE(saver->Running());
  VirtualInput again(sway);
  again.MoveTo(100, 100);
  std::this_thread::sleep_for(20ms);
  again.MoveTo(110, 100);
  EXPECT_TRUE(EndedWithin(1000ms));
}

// No cursor shows over the saver (the pointer was there before it came),
// and the compositor's cursor is back once it has gone. (This compositor
// draws the cursor into the picture, so the snapshot has it too: it
// travels with its tile, away from the pointer, within a second.)
TEST_F(SaverOnSway, CursorIsHiddenWhileRunningAndBackAfterTheEnd) {
  sway.ReadTheCursorToo(true);
  VirtualInput pointer(sway);
  pointer.MoveTo(320, 240);
  ASSERT_TRUE(WaitUntil([this] { return PatternMismatches(sway, 0) > 0; }, Patience()))
      << "no cursor shows before the saver";
  Start();
  std::this_thread::sleep_for(1000ms);
  EXPECT_TRUE(WaitUntil([this] { return TickShownOn(0, {316, 236, 40, 40}) >= 0; }, 1000ms))
      << "a cursor shows over the saver";
  saver->Signal(SIGTERM);
  ASSERT_TRUE(EndedWithin(500ms));
  EXPECT_TRUE(DesktopBack());
  EXPECT_GT(PatternMismatches(sway, 0), 0) << "the cursor is not back";
}

// An output that goes loses its cover while the others keep theirs; one
// that comes is covered too.
TEST_F(SaverOnSway, FollowsOutputsThatGoAndCome) {
  Start();
  ASSERT_TRUE(sway.Message({"output", "HEADLESS-2", "disable"}));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(saver->Running());
  EXPECT_GT(PatternMismatches(sway, 0), kCursorArea) << "the output left is no longer covered";
  ASSERT_TRUE(sway.Message({"output", "HEADLESS-2", "enable"}));
  EXPECT_TRUE(WaitUntil([this] { return PatternMismatches(sway, 1) > 640 * 480 / 2; }, Patience(), 20ms))
      << "the output that came back is not covered";
  saver->Signal(SIGTERM);
  EXPECT_TRUE(EndedWithin(500ms));
  EXPECT_TRUE(DesktopBack());
}

// Either output's cover may be the one that has the keyboard: when its
// output goes, a cover left takes the keyboard over, and keys still end
// the saver.
class SaverOnSwayLosingAnOutput : public SaverOnSway, public ::testing::WithParamInterface<int> {};

TEST_P(SaverOnSwayLosingAnOutput, KeysStillEndIt) {
  const int going = GetParam(), staying = 1 - going;
  InputDriver& input = display->Input();
  Start();
  const auto shown = std::chrono::steady_clock::now();
  ASSERT_TRUE(sway.Message({"output", Sway::Name(going), "disable"}));
  // Past the first second, and longer than the keyboard may be away from
  // the covers.
  std::this_thread::sleep_until(shown + 1300ms);
  ASSERT_TRUE(saver->Running()) << "the saver gave way when an output went";
  input.Key(KEY_A);
  EXPECT_TRUE(EndedWithin(500ms)) << "a key did not end the saver";
  EXPECT_TRUE(WaitUntil([&] { return PatternShows(sway, staying); }, Patience(), 20ms)) << "the desktop is not back";
}

INSTANTIATE_TEST_SUITE_P(Outputs, SaverOnSwayLosingAnOutput, ::testing::Values(0, 1), [](const auto& info) {
  return info.param == 0 ? std::string("TheFirst") : std::string("TheSecond");
});

// On an output of scale 2 the tiles are as sharp as the desktop was:
// each of the output's own pixels shows its own pixel of the desktop, not
// a logical pixel blown up to two by two; on a turned output too.
class SaverOnSwayAtScale2 : public ::testing::TestWithParam<OutputSpec> {};

TEST_P(SaverOnSwayAtScale2, TilesAreSharp) {
  ExpectSharpTilesAtScale2(Sway({GetParam()}));
}

INSTANTIATE_TEST_SUITE_P(Outputs, SaverOnSwayAtScale2,
                         ::testing::Values(OutputSpec{0, 0, 320, 240, 2}, OutputSpec{0, 0, 240, 320, 2, "90"}),
                         [](const auto& info) { return info.param.transform == "normal" ? std::string("Upright")
                                                                                         : std::string("Turned90"); });

// Outputs of scale 1 and 2 side by side: each shows the desktop in tiles
// as it was, pixel for pixel in its own pixels. The saver's pictures have
// two pixels a side for each logical pixel (the larger scale's): the
// scale-2 output shows each of them as it is, and the scale-1 output,
// which shows them halved, each of its pixels whose four are alike there
// (all but the scale-2 output's pieces, finer than it can show).
TEST(SaverOnSwayBesideScale2, EachOutputShowsItsTilesPixelForPixel) {
  constexpr int kW = 640, kH = 240, kDensity = 2;
  Sway sway({{0, 0, 320, 240, 1}, {320, 0, 320, 240, kDensity}});
  // The desktop in the saver's pixels: the scale-1 output's pixels
  // doubled, the scale-2 output's own (the pattern counts each output's
  // own pixels from the layout's origin).
  const auto desktop = [](int sx, int sy) {
    return sx < 320 * kDensity ? PatternColor(sx / kDensity, sy / kDensity) : PatternColor(sx, sy);
  };
  const std::vector<Rect> homes = TilesAfter(kW, kH, 0);
  // How many of output `index`'s pixels in `grab`, every `step`-th a side,
  // differ from what the tiles at `tiles` show there; `checked` counts
  // those that are looked at.
  const auto mismatches = [&](int index, const Capture& grab, const std::vector<Rect>& tiles, int step,
                              int& checked) {
    int bad = 0;
    checked = 0;
    for (int y = 0; y < grab.Height(); y += step) {
      for (int x = 0; x < grab.Width(); x += step) {
        if (index == 1) {
          ++checked;
          bad += grab.Pixel(x, y) != TilesShowAt(tiles, homes, kDensity, 320 * kDensity + x, y, desktop);
          continue;
        }
        const unsigned first = TilesShowAt(tiles, homes, kDensity, 2 * x, 2 * y, desktop);
        bool alike = true;
        for (int d = 1; d < 4 && alike; ++d)
          alike = TilesShowAt(tiles, homes, kDensity, 2 * x + d % 2, 2 * y + d / 2, desktop) == first;
        if (!alike) continue;
        ++checked;
        bad += grab.Pixel(x, y) != first;
      }
    }
    return bad;
  };
  auto saver = StartSaver(sway, {"/S"});
  ASSERT_TRUE(WaitUntil([&] { return CoverShows(sway, 0) && CoverShows(sway, 1); }, Patience(), 10ms));
  // Once the scale-2 output's pieces have drifted onto the other output.
  std::this_thread::sleep_for(1500ms);
  const std::optional<Capture> grabs[2] = {sway.Grab(0), sway.Grab(1)};
  for (int index = 0; index < 2; ++index) {
    SCOPED_TRACE("output " + std::to_string(index));
    const auto& grab = grabs[index];
    ASSERT_TRUE(grab.has_value());
    ASSERT_EQ(grab->Width(), 320 * (index == 1 ? kDensity : 1));
    // The tick it shows: the first at which a sparse look finds no
    // difference, and then neither does a look at every pixel.
    int checked = 0;
    const int tick = FirstTickWhere(kW, kH, 3000, [&](const std::vector<Rect>& tiles) {
      int seen = 0;
      return mismatches(index, *grab, tiles, 7, seen) == 0 && mismatches(index, *grab, tiles, 1, seen) == 0;
    });
    ASSERT_GE(tick, 0) << "the output shows no tick of the desktop's tiles pixel for pixel";
    EXPECT_EQ(mismatches(index, *grab, TilesAfter(kW, kH, tick), 1, checked), 0);
    EXPECT_GT(checked, grab->Width() * grab->Height() / 4) << "too few pixels could be checked";
  }
}

struct TurnedCase {
  const char* name;
  std::vector<OutputSpec> outputs;
};

class OnTurnedOutputs : public ::testing::TestWithParam<TurnedCase> {};

// A turned or mirrored output (a monitor on its side) shows the tiles of
// the desktop as the user saw it there, pixel for pixel, beside an
// upright one. (The layouts leave no gap, where no desktop shows.)
TEST_P(OnTurnedOutputs, TilesShowTheDesktopAsItWasSeen) {
  Sway sway(GetParam().outputs);
  auto saver = StartSaver(sway, {"/S"});
  for (int i = 0; i < static_cast<int>(GetParam().outputs.size()); ++i)
    EXPECT_TRUE(WaitUntil([&] { return TickShownOn(sway, i) >= 0; }, Patience(), 10ms))
        << "output " << i << " (" << GetParam().outputs[static_cast<std::size_t>(i)].transform
        << ") shows no whole tick of the desktop's pieces";
}

INSTANTIATE_TEST_SUITE_P(
    Transforms, OnTurnedOutputs,
    ::testing::Values(TurnedCase{"Turned90", {{0, 0, 480, 640}, {480, 0, 480, 640, 1, "90"}}},
                      TurnedCase{"Turned180", {{0, 0, 640, 480, 1, "180"}, {640, 0, 640, 480}}},
                      TurnedCase{"Turned270", {{0, 0, 480, 640, 1, "270"}, {480, 0, 480, 640}}},
                      TurnedCase{"Flipped", {{0, 0, 640, 480, 1, "flipped"}}},
                      TurnedCase{"Flipped90", {{0, 0, 480, 640, 1, "flipped-90"}}},
                      TurnedCase{"Flipped180", {{0, 0, 640, 480, 1, "flipped-180"}}},
                      TurnedCase{"Flipped270", {{0, 0, 480, 640, 1, "flipped-270"}, {480, 0, 480, 640}}}),
    [](const auto& info) { return std::string(info.param.name); });

// When the compositor goes away, asked to (SIGTERM) or killed, at any
// moment of a frame, the saver ends with status 1 within a second and says
// so in one line. (A read of the connection left prepared after a failed
// send once made it hang for good, keeping its lock, in about one exit of
// twenty: hence many rounds, in five runs that may go side by side.)
class WhenTheCompositorGoes : public ::testing::TestWithParam<int> {};

TEST_P(WhenTheCompositorGoes, TheSaverEndsEveryTimeWithOneLine) {
  const std::string err =
      ::testing::TempDir() + "/compositor_gone_" + std::to_string(GetParam()) + "_stderr.txt";
  for (int round = 0; round < 10; ++round) {
    const int sig = round % 2 == 0 ? SIGTERM : SIGKILL;
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << sigabbrev_np(sig));
    Sway sway({{0, 0, 320, 240}});
    Process saver({TILEBOUNCE_BIN, "/S"}, sway.ClientEnv(), /*quiet=*/false, err);
    ASSERT_TRUE(WaitUntil([&sway] { return CoverShows(sway, 0); }, Patience(), 10ms));
    std::this_thread::sleep_for(std::chrono::milliseconds((GetParam() * 10 + round) * 7 % 40));
    sway.Server().Signal(sig);
    const auto status = saver.WaitExit(1000ms);
    ASSERT_TRUE(status.has_value()) << "still running a second after the compositor went";
    EXPECT_EQ(*status, 1);
    const std::vector<std::string> lines = ReadLines(err);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find("Wayland compositor"), std::string::npos) << lines[0];
  }
}

INSTANTIATE_TEST_SUITE_P(FiftyExits, WhenTheCompositorGoes, ::testing::Range(0, 5));

// swaylock started while the saver shows (as swayidle's timeout or
// before-sleep hooks start it) takes the keyboard and the screen: the
// saver ends, swaylock's colour shows on every output, and a key typed
// then reaches no window beneath.
TEST_F(SaverOnSway, SwaylockTakesTheScreenFromIt) {
  InputDriver& input = display->Input();
  const KeyWitness beneath(sway);
  Start();
  Process lock({"swaylock", "-u", "-c", "336699"}, sway.ClientEnv(), /*quiet=*/true);  // no typing indicator
  EXPECT_TRUE(EndedWithin(Patience())) << "the saver did not end";
  const auto lock_shows = [&] {
    for (int i = 0; i < 2; ++i) {
      const auto out = sway.Grab(i);
      if (!out) return false;
      for (int y = 0; y < out->Height(); y += 31)
        for (int x = 0; x < out->Width(); x += 37)
          if (out->Pixel(x, y) != 0x336699) return false;
    }
    return true;
  };
  EXPECT_TRUE(WaitUntil(lock_shows, Patience(), 20ms)) << "swaylock's screen does not show";
  std::this_thread::sleep_for(500ms);
  input.Key(KEY_A);
  EXPECT_TRUE(lock.Running());
  EXPECT_TRUE(lock_shows());
  EXPECT_EQ(beneath.Presses(), 0) << "a key reached the window beneath the lock";
}

// The README's swayidle line: the saver after its timeout, and swaylock
// at its own later one while the saver shows (swayidle does not wait for
// the saver to end first); the lock takes the screen and the saver ends.
TEST_F(SaverOnSway, TheReadmesSwayidleLineLocksAtItsTimeWhileTheSaverShows) {
  // The saver, left by the shell that started it, becomes ours to see.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  display->Input();  // a person's keyboard and mouse are plugged in
  Process host(SwayidleCommand(1, {"timeout", "3", "swaylock -f -u -c 336699"}), sway.ClientEnv(), /*quiet=*/true);
  ASSERT_TRUE(AllCovered()) << "swayidle did not start the saver";
  // Wherever it runs: swayidle's, its shell's, or (left by the shell) ours.
  const auto saver_runs = [&host] {
    std::vector<pid_t> parents = {getpid(), host.Pid()};
    for (const pid_t shell : ChildrenNamed(host.Pid(), "sh")) parents.push_back(shell);
    for (const pid_t parent : parents)
      if (!ChildrenNamed(parent, "tilebounce").empty()) return true;
    return false;
  };
  ASSERT_TRUE(saver_runs());
  // Away from the middle, where the pointer rests.
  const auto lock_shows = [&] {
    for (int i = 0; i < 2; ++i) {
      const auto out = sway.Grab(i);
      if (!out || out->Pixel(out->Width() / 4, out->Height() / 4) != 0x336699) return false;
    }
    return true;
  };
  EXPECT_TRUE(WaitUntil(lock_shows, 3000ms + Patience(), 50ms)) << "the lock did not come";
  EXPECT_TRUE(WaitUntil([&] { return !saver_runs(); }, Patience(), 20ms)) << "the saver did not give way";
}

// A keyboard plugged in while the saver shows, well past its first
// second, is no locker's keyboard: the saver goes on, and its keys end it.
TEST_F(SaverOnSway, AKeyboardPluggedInWhileItShowsIsNoLock) {
  Start();
  std::this_thread::sleep_for(1500ms);
  InputDriver& input = display->Input();
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(saver->Running()) << "the saver ended when a keyboard was plugged in";
  input.Key(KEY_SPACE);
  EXPECT_TRUE(DesktopBack());
}

// A saver started over swaylock's lock (as swayidle's timeout may, after
// the lock came) shows nothing, takes no key from the lock and ends.
TEST_F(SaverOnSway, OverALockItTakesNoKeyAndEnds) {
  ExpectASaverOverALockToGiveWay(sway, display->Input());
}

// logind's Lock and PrepareForSleep end the saver as on X11, and over a
// session already locked it ends at once (logind being the tests'
// stand-in on a private system bus).
TEST_F(SaverOnSway, LogindLockOrSleepEndsItAndALockedSessionGetsNone) {
  testsupport::PrivateBus system_bus;
  std::vector<std::string> env = sway.ClientEnv();
  env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + system_bus.Address());
  testsupport::BusStandIn logind("logind", system_bus.Dir(), env, "");
  for (const char* state : {"lock=1", "lock=1 sleep=1"}) {
    SCOPED_TRACE(state);
    saver = StartSaver(sway, {"/S"}, env);
    ASSERT_TRUE(AllCovered());
    logind.Set(state);
    EXPECT_TRUE(EndedWithin(Patience())) << "the saver did not end";
  }
  logind.Set("lock=1 sleep=1 locked=1");
  saver = StartSaver(sway, {"/S"}, env);
  EXPECT_TRUE(EndedWithin(Patience())) << "the saver runs over a locked session";
  EXPECT_TRUE(DesktopBack());
  // Lock told while the saver asks whether the session is locked, right
  // after another of logind's signals: both wait read in the saver's
  // queue, where no wait on the bus sees them, and the Lock still ends it.
  logind.Set("lock-when-asked=1");
  saver = StartSaver(sway, {"/S"}, env);
  EXPECT_TRUE(EndedWithin(Patience())) << "a Lock told with another signal as the saver started";
  EXPECT_TRUE(DesktopBack());
}

// Covers on the overlay layer hide what the top layer cannot: a window in
// full screen (as a film player's), whose white would show in the top
// row, which the covers keep black.
TEST_F(SaverOnSway, CoversAFullScreenWindow) {
  const KeyWitness film(sway, IdleInhibit::kHold);
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto out = sway.Grab(0);
        return out && out->Pixel(0, 0) == 0xFFFFFF;
      },
      Patience(), 20ms))
      << "the window does not show";
  Start();
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(CoverShows(sway, 0) && CoverShows(sway, 1)) << "the window shows over the saver";
}

// tilebounce-idle on sway, which up to 1.7 tells idle time through KDE's
// older idle protocol only: held back while a full-screen window holds an
// idle inhibitor, for three times the idle time; once the window closes,
// the saver comes after the whole idle time again (not at once, though
// the last input was long before), within 2 s more.
TEST_F(SaverOnSway, TheIdleCompanionHoldsBackWhileAWindowInhibitsIdle) {
  const InhibitedRun run = RunIdleCompanionPastAnInhibitor(sway, 2, 6000ms, 2000ms);
  EXPECT_FALSE(run.started_while_held) << "the saver started while a window held an idle inhibitor";
  ASSERT_TRUE(run.started_after_release.has_value()) << "no saver within the idle time + 2 s of the window closing";
  EXPECT_GE(*run.started_after_release, 2000ms) << "the saver came before the idle time had passed again";
}

// A compositor of our own that offers surfaces and shared memory but
// neither layer-shell nor screencopy, as GNOME's does not; or one that
// finds a fault in the first object bound.
class BareCompositor {
 public:
  explicit BareCompositor(const std::string& runtime_dir, bool faulty = false) {
    display_ = wl_display_create();
    wl_global_create(display_, &wl_compositor_interface, 4, nullptr, faulty ? BindAndFault : Bind);
    wl_global_create(display_, &wl_shm_interface, 1, nullptr, Bind);
    socket_ = runtime_dir + "/bare-0";
    if (wl_display_add_socket(display_, socket_.c_str()) != 0) throw std::runtime_error("no socket");
    thread_ = ServeClients(display_, stop_);
  }
  ~BareCompositor() {
    stop_ = true;
    thread_.join();
    wl_display_destroy(display_);
  }
  const std::string& Socket() const { return socket_; }

 private:
  static void Bind(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    // Only bound, never asked for anything: the saver leaves first.
    wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
  }
  static void BindAndFault(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* r = wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
    wl_resource_post_error(r, 7, "a fault made up by the test");
  }
  wl_display* display_ = nullptr;
  std::string socket_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The saver on `bare`: its exit status and the lines it wrote on standard
// error. DISPLAY points at no X server: the saver must not fall back to
// X11 (whose window XWayland would put under the native ones).
std::pair<int, std::vector<std::string>> RunOn(const BareCompositor& bare, const std::string& dir) {
  const std::string err = dir + "/stderr.txt";
  const std::string cmd = "env XDG_RUNTIME_DIR=" + dir + " WAYLAND_DISPLAY=" + bare.Socket() +
                          " DISPLAY=:0 " TILEBOUNCE_BIN " /S 2>" + err;
  const int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadLines(err)};
}

struct BareCase {
  const char* name;
  bool faulty;
  std::vector<std::string> says;  // what the one line must hold
};

class OnABareCompositor : public ::testing::TestWithParam<BareCase> {};

// A compositor without what the saver needs, or one that reports a
// protocol error: one line that says so, and status 1.
TEST_P(OnABareCompositor, SaysWhatIsWrongInOneLineAndExits1) {
  const std::string dir = ::testing::TempDir() + "/bare-compositor-" + GetParam().name;
  std::filesystem::create_directories(dir);
  BareCompositor bare(dir, GetParam().faulty);
  const auto [status, lines] = RunOn(bare, dir);
  EXPECT_EQ(status, 1);
  ASSERT_EQ(lines.size(), 1U);
  for (const std::string& word : GetParam().says) EXPECT_NE(lines[0].find(word), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, OnABareCompositor,
    ::testing::Values(BareCase{"WithoutAnyWayToCoverTheScreen", false, {"layer-shell", "xdg-shell"}},
                      BareCase{"ThatReportsAProtocolError", true, {"Wayland protocol error 7 on wl_compositor"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A compositor that configures the covers only after the saver stopped
// waiting for it (five seconds), and refuses a picture on a cover before
// that: the saver draws nothing there until then, and runs after. As it
// ends, each of its surfaces goes after its role.
TEST(OnASlowStrictCompositor, NothingIsDrawnOnACoverBeforeItIsConfigured) {
  const std::string dir = ::testing::TempDir() + "/strict-compositor";
  std::filesystem::create_directories(dir);
  StrictCompositor compositor(dir, 6000ms);
  const std::string err = dir + "/stderr.txt";
  Process saver({TILEBOUNCE_BIN, "/S"},
                {"XDG_RUNTIME_DIR=" + dir, "WAYLAND_DISPLAY=" + compositor.Socket(), "DISPLAY=:0"},
                /*quiet=*/false, err);
  ASSERT_TRUE(WaitUntil([&] { return compositor.Acked() || !saver.Running(); }, 10000ms, 20ms));
  EXPECT_TRUE(WaitUntil([&] { return compositor.FramesShown() >= 10 || !saver.Running(); }, 3000ms));
  EXPECT_FALSE(compositor.Refused()) << "a picture was committed before the configure";
  ASSERT_TRUE(saver.Running()) << (ReadLines(err).empty() ? "" : ReadLines(err)[0]);
  saver.Signal(SIGTERM);
  EXPECT_EQ(saver.WaitExit(1000ms), 0);
  EXPECT_FALSE(compositor.RoleOutlived()) << "a surface was destroyed before its role";
}

}  // namespace

INSTANTIATE_SAVER_ON_DISPLAY(Sway, kSway);

}  // namespace tb::wltest
