// The decision trace: nothing unless TILEBOUNCE_TRACE is set; set, one
// line for what ended the saver: the rule that gave way, or the input
// and when it was made after the saver armed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "saver_fixture.h"

namespace tb::test {
namespace {

struct TraceCase {
  const char* name;
  InputEvent end;
  const char* line;  // what the trace says, when asked
};

class Traced : public ::testing::TestWithParam<TraceCase> {
 protected:
  ~Traced() override { unsetenv("TILEBOUNCE_TRACE"); }
};

TEST_P(Traced, SaysWhatEndedTheSaverOnlyWhenAsked) {
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "asked" : "not asked");
    if (asked)
      setenv("TILEBOUNCE_TRACE", "1", 1);
    else
      unsetenv("TILEBOUNCE_TRACE");
    ::testing::internal::CaptureStderr();
    {
      Saver s;
      ASSERT_FALSE(s.Start());
      s.tk.At(1500 * kMillisecond, GetParam().end);  // armed at 1000 ms
      EXPECT_TRUE(s.tk.RunUntil(3 * kSecond).has_value());
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (asked)
      EXPECT_NE(err.find(std::string("tilebounce: trace: ") + GetParam().line + "\n"), std::string::npos) << err;
    else
      EXPECT_EQ(err.find("trace:"), std::string::npos) << err;
  }
}

InputEvent KeyMadeAt(Nanos t) {
  InputEvent e{InputEvent::Kind::Key, 'A'};
  e.time = t;
  return e;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, Traced,
    ::testing::Values(
        TraceCase{"Key", KeyMadeAt(1400 * kMillisecond), "ended by a key (code 65), made 400 ms after the saver armed"},
        TraceCase{"Button", {InputEvent::Kind::Button, kLeftButton}, "ended by a mouse button (1), of no readable time"},
        TraceCase{"Rule", CloseFor("a rule of the backend's"), "ended: a rule of the backend's"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tb::test
