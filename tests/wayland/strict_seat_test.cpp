// The saver's rules for the seat, on a compositor of the tests' own whose
// keyboard and pointer the test works by hand, to the millisecond: when
// the keyboard leaves for a lock, when it only moves, and a pointer
// plugged in late; a global withdrawn before the saver uses it; and the
// screen's copy refused.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "processes.h"
#include "strict_compositor.h"

namespace tb::wltest {

using namespace tb::testsupport;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The saver on a strict compositor with a seat: running, drawing, with
// the keyboard, and past its first second.
class OnAStrictSeat {
 public:
  explicit OnAStrictSeat(const std::string& name, StrictCompositor::Options options = {.seat = true})
      : seat_(options.seat), dir_(Dir(name)), compositor_(dir_, options),
        saver_({TILEBOUNCE_BIN, "/S"},
               {"XDG_RUNTIME_DIR=" + dir_, "WAYLAND_DISPLAY=" + compositor_.Socket(), "DISPLAY=",
                "DBUS_SESSION_BUS_ADDRESS=", "TILEBOUNCE_TRACE=1"},
               /*quiet=*/false, dir_ + "/stderr.txt") {}

  // Whether the saver came up; it takes input from a second after then.
  bool Up() {
    if (!WaitUntil([&] { return compositor_.FramesShown() >= 5 || !saver_.Running(); }, 20000ms, 10ms))
      return false;
    drawing_after_ = Clock::now() - started_;
    if (seat_ && !WaitUntil([&] { return compositor_.KeyboardIn(); }, 2000ms)) return false;
    std::this_thread::sleep_for(1200ms);
    return saver_.Running();
  }
  // What the saver wrote, its trace with it.
  std::string Said() {
    std::string said;
    for (const std::string& line : ReadLines(dir_ + "/stderr.txt")) said += line + "\n";
    return said;
  }
  // What it said that is not its trace.
  std::vector<std::string> Told() {
    std::vector<std::string> told = ReadLines(dir_ + "/stderr.txt");
    std::erase_if(told, [](const std::string& l) { return l.empty() || l.find(": trace: ") != std::string::npos; });
    return told;
  }
  // From the start until the compositor had five frames.
  Clock::duration DrawingAfter() const { return drawing_after_; }

  StrictCompositor& Compositor() { return compositor_; }
  Process& Saver() { return saver_; }

 private:
  static std::string Dir(const std::string& name) {
    const std::string dir = ::testing::TempDir() + "/strict-seat-" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
  }
  bool seat_;
  std::string dir_;
  StrictCompositor compositor_;
  Clock::time_point started_ = Clock::now();
  Process saver_;
  Clock::duration drawing_after_{};
};

// The keyboard taken for good (a lock screen took it): the saver gives
// way within about a second of its leaving, on its own.
TEST(TheKeyboardRule, AKeyboardThatLeavesForGoodEndsItWithinAboutASecond) {
  OnAStrictSeat on("gone");
  ASSERT_TRUE(on.Up()) << on.Said();
  const auto left = Clock::now();
  on.Compositor().KeyboardLeaves(std::nullopt);
  const std::optional<int> status = on.Saver().WaitExit(3000ms);
  ASSERT_TRUE(status.has_value()) << "the saver ran on without the keyboard";
  EXPECT_EQ(*status, 0);
  EXPECT_LT(Clock::now() - left, 1500ms);
}

struct Return {
  const char* name;
  std::chrono::milliseconds after;
  bool ends;  // the keyboard was taken by a locker that handed it back
};

void PrintTo(const Return& r, std::ostream* os) { *os << r.name; }

class TheKeyboardComingBack : public ::testing::TestWithParam<Return> {};

// The keyboard leaves the cover and comes back to it: at once, an input
// inhibitor took it (a locker shows beneath, the keys go to it) and the
// saver gives way; after a busy compositor's while, it only moved, and a
// key still ends the saver.
TEST_P(TheKeyboardComingBack, EndsItOnlyWhenItComesBackAtOnce) {
  OnAStrictSeat on(GetParam().name);
  ASSERT_TRUE(on.Up()) << on.Said();
  on.Compositor().KeyboardLeaves(GetParam().after);
  if (GetParam().ends) {
    EXPECT_EQ(on.Saver().WaitExit(1500ms), 0) << "a keyboard handed back at once is no lock's";
    return;
  }
  ASSERT_TRUE(WaitUntil([&] { return on.Compositor().KeyboardIn(); }, 2000ms));
  EXPECT_FALSE(on.Saver().WaitExit(1000ms).has_value()) << "the keyboard came back after "
                                                         << GetParam().after.count() << " ms: " << on.Said();
  on.Compositor().Key();
  EXPECT_EQ(on.Saver().WaitExit(1000ms), 0) << "a key after the keyboard came back";
}

INSTANTIATE_TEST_SUITE_P(Returns, TheKeyboardComingBack,
                         ::testing::Values(Return{"AtOnce", 1ms, true}, Return{"After100ms", 100ms, false},
                                           Return{"After200ms", 200ms, false},
                                           Return{"After300ms", 300ms, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Plug {
  const char* name;
  int move_x, move_y;  // where the new pointer moves from where it came in, at (500, 400)
  bool ends;
};

void PrintTo(const Plug& p, std::ostream* os) { *os << p.name; }

class APointerPluggedInLate : public ::testing::TestWithParam<Plug> {};

// A mouse plugged in after the first second: the place the compositor
// first puts it is where the hand is now, so a jump from there ends the
// saver, and a creep from there does not.
TEST_P(APointerPluggedInLate, IsJudgedFromWhereItCameIn) {
  OnAStrictSeat on(GetParam().name);
  ASSERT_TRUE(on.Up()) << on.Said();
  on.Compositor().PlugPointerAt(500, 400);
  ASSERT_TRUE(WaitUntil([&] { return on.Compositor().PointerIn(); }, 2000ms));
  on.Compositor().PointerMovesTo(GetParam().move_x, GetParam().move_y);
  if (GetParam().ends) {
    EXPECT_EQ(on.Saver().WaitExit(1000ms), 0) << "a jump from where the new pointer came in";
  } else {
    EXPECT_FALSE(on.Saver().WaitExit(1000ms).has_value()) << on.Said();
  }
}

INSTANTIATE_TEST_SUITE_P(Moves, APointerPluggedInLate,
                         ::testing::Values(Plug{"AJump", 100, 100, true}, Plug{"ACreep", 501, 400, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The screen copy manager is announced and withdrawn before the saver
// copies the screen: the saver does not bind it, and runs (with blank
// tiles) until it is ended.
TEST(AGlobalWithdrawnBeforeItIsUsed, IsNotBound) {
  OnAStrictSeat on("withdrawn", {.withdraw_screencopy = true});
  ASSERT_TRUE(on.Up()) << on.Said();
  EXPECT_FALSE(on.Compositor().BoundWithdrawn());
  on.Saver().Signal(SIGTERM);
  EXPECT_EQ(on.Saver().WaitExit(1000ms), 0);
}

// A compositor that refuses to copy the screen, through wlr screencopy
// (the frame fails) or through ext-image-copy-capture (the frame fails, or
// the session is stopped as it is made): the saver runs at once with blank
// tiles, and says the same whichever way it was refused.
TEST(ARefusedCopyOfTheScreen, GivesBlankTilesAtOnceAndTheSameWords) {
  using Capture = StrictCompositor::Options::Capture;
  struct Case {
    const char* name;
    Capture image_copy;
    const char* source;  // as the trace names it
  };
  const Case cases[] = {{"screencopy", Capture::kNotOffered, "wlr screencopy"},
                        {"image-copy-refused", Capture::kRefused, "ext-image-copy-capture"},
                        {"image-copy-stopped", Capture::kStopped, "ext-image-copy-capture"}};
  std::optional<std::vector<std::string>> first_told;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnAStrictSeat on(c.name, {.image_copy = c.image_copy});
    ASSERT_TRUE(on.Up()) << on.Said();
    EXPECT_LT(on.DrawingAfter(), 3000ms) << "the saver waited for a copy that was refused";
    EXPECT_NE(on.Said().find(std::string("screen source: ") + c.source), std::string::npos) << on.Said();
    if (!first_told) first_told = on.Told();
    EXPECT_EQ(on.Told(), *first_told);
    on.Saver().Signal(SIGTERM);
    EXPECT_EQ(on.Saver().WaitExit(1000ms), 0);
  }
}

// A compositor that never answers the copy: the saver waits five seconds
// for it, no more, then shows blank tiles and says so in one line.
TEST(ACopyOfTheScreenNeverAnswered, GivesBlankTilesAfterFiveSecondsAndOneLine) {
  OnAStrictSeat on("image-copy-unanswered", {.image_copy = StrictCompositor::Options::Capture::kUnanswered});
  ASSERT_TRUE(on.Up()) << on.Said();
  EXPECT_GE(on.DrawingAfter(), 4900ms) << "the saver did not wait for the copy";
  const std::vector<std::string> told = on.Told();
  ASSERT_EQ(told.size(), 1U) << on.Said();
  EXPECT_NE(told[0].find("the compositor did not copy the screen"), std::string::npos) << told[0];
  on.Saver().Signal(SIGTERM);
  EXPECT_EQ(on.Saver().WaitExit(1000ms), 0);
}

}  // namespace
}  // namespace tb::wltest
