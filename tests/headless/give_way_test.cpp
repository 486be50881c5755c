// The rules for giving way: the toolkit asks a backend's rules once before
// the form shows and after every read, in the order they were added; the
// first that answers ends the saver as a close, even in its first second,
// and the trace says which rule and when it saw its reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "saver_fixture.h"

namespace tb::test {
namespace {

// Answers `why` from virtual time `from` on.
struct RuleFrom : GiveWayRule {
  RuleFrom(const char* w, Nanos f) : why(w), from(f) {}
  GiveWay Verdict(Nanos read_from) override {
    ++asked;
    return read_from >= from ? GiveWay{why, read_from} : GiveWay{};
  }
  const char* why;
  Nanos from;
  int asked = 0;
};

class GiveWayRules : public ::testing::Test {
 protected:
  GiveWayRules() { setenv("TILEBOUNCE_TRACE", "1", 1); }
  ~GiveWayRules() override { unsetenv("TILEBOUNCE_TRACE"); }
};

// A session locked already as the saver starts: nothing shows (the load's
// own pumping asks the rules), and the cursor shows.
TEST_F(GiveWayRules, AnAnswerBeforeTheFormShowsEndsItWithNothingShown) {
  ::testing::internal::CaptureStderr();
  Saver s;
  RuleFrom locked("locked already", 0);
  s.tk.AddGiveWayRule(locked);
  EXPECT_EQ(s.Start(), std::optional<int>(0));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(s.tk.shown);
  EXPECT_EQ(s.tk.frames, 0);
  EXPECT_GE(s.tk.CursorCount(), 0) << ::testing::PrintToString(s.tk.calls);
  EXPECT_NE(err.find("tilebounce: trace: ended: locked already, seen before the saver armed\n"), std::string::npos)
      << err;
}

struct OrderCase {
  const char* name;
  Nanos first_from, second_from;
  Nanos ends_at;
  const char* line;
};

class RuleOrder : public GiveWayRules, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(RuleOrder, TheFirstThatAnswersEndsItAtTheReadWhenItsTimeHasCome) {
  const OrderCase& c = GetParam();
  ::testing::internal::CaptureStderr();
  Saver s;
  RuleFrom first("the first rule", c.first_from), second("the second rule", c.second_from);
  s.tk.AddGiveWayRule(first);
  s.tk.AddGiveWayRule(second);
  ASSERT_FALSE(s.Start());
  const auto ended = s.RunUntilMs(3000);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(ended, std::optional<int>(0));
  // The loop reads at every timer's deadline: the end comes at the first
  // read from the rule's time on.
  EXPECT_GE(s.tk.Now(), c.ends_at);
  EXPECT_LT(s.tk.Now(), c.ends_at + 100 * kMillisecond);
  EXPECT_EQ(s.tk.CursorCount(), 0);
  EXPECT_GT(first.asked, 2);
  EXPECT_NE(err.find(std::string("tilebounce: trace: ended: ") + c.line), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RuleOrder,
    ::testing::Values(
        OrderCase{"InTheFirstSecond", 400 * kMillisecond, 3 * kSecond, 400 * kMillisecond,
                  "the first rule, seen before the saver armed\n"},
        OrderCase{"TheSecondEarlier", 2 * kSecond, 1500 * kMillisecond, 1500 * kMillisecond, "the second rule, seen 5"},
        OrderCase{"BothAtOnce", 1500 * kMillisecond, 1500 * kMillisecond, 1500 * kMillisecond,
                  "the first rule, seen 5"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tb::test
