#include <utility>
#include <vector>

#include "print_by_name.h"
#include "saver_fixture.h"

namespace tb::test {
namespace {

using tb::testing_support::PrintTo;

using Point = std::pair<float, float>;

InputEvent MoveTo(Point p) { return {InputEvent::Kind::Move, 0, 0, p.first, p.second}; }

// A screen of one twip a pixel: the pointer's positions, sent in pixels,
// reach the form as the same numbers in twips.
struct OneTwipSaver : Saver {
  OneTwipSaver() : Saver("/S", 1024, 768, 1) {}
};

struct MoveCase {
  const char* name;
  std::vector<Point> moves;  // sent after arming, 10 ms apart
  bool ends;
  Point last;  // LastX, LastY when it does not end
};

class PointerMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(PointerMoves, EndOnlyOnAJumpOf45TwipsOrMore) {
  OneTwipSaver s;
  ASSERT_FALSE(s.Start());
  Nanos at = 1100 * kMillisecond;  // armed at 1000 ms
  for (Point p : GetParam().moves) {
    s.tk.At(at, MoveTo(p));
    at += 10 * kMillisecond;
  }
  const auto ended = s.tk.RunUntil(at + kSecond);
  EXPECT_EQ(ended.has_value(), GetParam().ends);
  if (!GetParam().ends) {
    EXPECT_EQ(s.form.LastX, GetParam().last.first);
    EXPECT_EQ(s.form.LastY, GetParam().last.second);
  }
}

std::vector<Point> Drift(int steps, float step) {
  std::vector<Point> v;
  for (int i = 1; i <= steps; ++i) v.emplace_back(1000 + i * step, 1000 + i * step);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PointerMoves,
    ::testing::Values(
        MoveCase{"FirstMoveOnlyRecords", {{5000, 3000}}, false, {5000, 3000}},
        MoveCase{"Jump44BothAxesAccepted", {{1000, 1000}, {1044, 1044}}, false, {1044, 1044}},
        MoveCase{"Second44SameWayAccepted", {{1000, 1000}, {1044, 1044}, {1088, 1088}}, false, {1088, 1088}},
        MoveCase{"Jump45OnXEnds", {{1000, 1000}, {1045, 1000}}, true, {}},
        MoveCase{"Jump45OnYEnds", {{1000, 1000}, {1000, 955}}, true, {}},
        MoveCase{"Jump44NegativeAccepted", {{1000, 1000}, {956, 956}}, false, {956, 956}},
        MoveCase{"FractionBelow45Accepted", {{1000, 1000}, {1044.9f, 1000}}, false, {1045, 1000}},
        MoveCase{"ZeroZeroMeansNothingRecorded", {{0, 0}, {9000, 9000}}, false, {9000, 9000}},
        MoveCase{"ZeroOnOneAxisIsRecorded", {{0, 1000}, {9000, 1000}}, true, {}},
        MoveCase{"HalfRoundsToEvenDown", {{10.5f, 10.5f}}, false, {10, 10}},
        MoveCase{"HalfRoundsToEvenUp", {{11.5f, 11.5f}}, false, {12, 12}},
        MoveCase{"SlowDriftNeverEnds", Drift(200, 44), false, {1000 + 200 * 44, 1000 + 200 * 44}},
        MoveCase{"BeyondSixteenBitsAccepted", {{100000, 60000}, {100044, 60000}}, false, {100044, 60000}},
        MoveCase{"BeyondSixteenBitsJumpEnds", {{100000, 60000}, {100045, 60000}}, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// During the first second the form is disabled: keys, buttons and moves are
// dropped (not held for later), and nothing is recorded.
TEST(InputGuard, IgnoresEverythingDuringTheFirstSecond) {
  OneTwipSaver s;
  ASSERT_FALSE(s.Start());
  s.tk.At(100 * kMillisecond, {InputEvent::Kind::Key, 32});
  s.tk.At(200 * kMillisecond, {InputEvent::Kind::Button, 1});
  s.tk.At(300 * kMillisecond, MoveTo({4000, 4000}));
  s.tk.At(400 * kMillisecond, MoveTo({9000, 9000}));
  s.tk.At(999 * kMillisecond, {InputEvent::Kind::Key, 32});
  EXPECT_FALSE(s.RunUntilMs(990));
  EXPECT_FALSE(s.form.Window().Enabled());
  EXPECT_FALSE(s.RunUntilMs(5000));
  EXPECT_EQ(s.form.LastX, 0);
  EXPECT_EQ(s.form.LastY, 0);
  EXPECT_EQ(s.tk.CursorCount(), -1);
}

// The system may hand input over long after it was made (a busy
// compositor, a saver kept off the processor). Input it stamped in the
// first second is dropped whenever it arrives, and moves of that time are
// not remembered: after them, the first move made after the first second
// only records. Input made after it counts however late it arrives, and
// input without a stamp counts as made when it arrives.
TEST(InputGuard, JudgesInputByWhenItWasMadeNotWhenItArrives) {
  const auto stamped = [](InputEvent e, int made_ms) {
    e.time = made_ms * kMillisecond;
    return e;
  };
  struct Case {
    const char* name;
    InputEvent event;
    bool ends;
  };
  const Case cases[] = {
      {"key made at 900 ms", stamped({InputEvent::Kind::Key, 32}, 900), false},
      {"button made at 999 ms", stamped({InputEvent::Kind::Button, 1}, 999), false},
      {"key made at 1020 ms", stamped({InputEvent::Kind::Key, 32}, 1020), true},
      {"button without a stamp", {InputEvent::Kind::Button, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneTwipSaver s;
    ASSERT_FALSE(s.Start());
    s.tk.At(1500 * kMillisecond, c.event);
    EXPECT_EQ(s.RunUntilMs(3000).has_value(), c.ends);
  }

  OneTwipSaver s;
  ASSERT_FALSE(s.Start());
  for (int i = 0; i < 5; ++i) s.tk.At((1100 + i) * kMillisecond, stamped(MoveTo({4000.0f + 200 * i, 4000}), 500 + i));
  s.tk.At(1200 * kMillisecond, stamped(MoveTo({9000, 9000}), 1150));
  s.tk.At(1300 * kMillisecond, stamped(MoveTo({9030, 9000}), 1290));
  EXPECT_FALSE(s.RunUntilMs(2000));
  EXPECT_EQ(s.form.LastX, 9030);
  EXPECT_EQ(s.form.LastY, 9000);
}

// Arming happens once, one second after the start: the form is enabled
// and Timer2 is stopped, while the animation goes on.
TEST(InputGuard, ArmsOnceAfterOneSecond) {
  OneTwipSaver s;
  ASSERT_FALSE(s.Start());
  EXPECT_FALSE(s.RunUntilMs(999));
  EXPECT_FALSE(s.form.Window().Enabled());
  EXPECT_FALSE(s.RunUntilMs(1001));
  EXPECT_TRUE(s.form.Window().Enabled());
  EXPECT_FALSE(s.form.Timer2.Enabled());
  EXPECT_TRUE(s.form.Timer1.Enabled());
}

}  // namespace
}  // namespace tb::test
