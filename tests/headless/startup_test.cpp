#include <algorithm>
#include <string>
#include <vector>

#include "print_by_name.h"
#include "saver_fixture.h"

namespace tb::test {
namespace {

using tb::testing_support::PrintTo;

struct ModeCase {
  std::string command;
  bool runs;
  std::string name = command.size() > 20 ? command.substr(0, 20) + "..." : command;
};

class ModeTable : public ::testing::TestWithParam<ModeCase> {};

// Only a command line that begins with "/S", in either case, runs the
// saver; everything else ends at once, showing nothing.
TEST_P(ModeTable, SelectsRunOrEndsAtOnce) {
  Saver s(GetParam().command);
  const auto ended = s.Start();
  if (GetParam().runs) {
    EXPECT_FALSE(ended.has_value());
    EXPECT_TRUE(s.tk.shown);
    EXPECT_EQ(s.tk.CursorCount(), -1);
  } else {
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(*ended, 0);
    EXPECT_FALSE(s.tk.shown);
    // Nothing was drawn or raised; the unload showed the cursor once.
    EXPECT_EQ(s.tk.calls, std::vector<std::string>{"Cursor(1)"});
    EXPECT_EQ(s.tk.CursorCount(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ModeTable,
    ::testing::Values(ModeCase{"/S", true}, ModeCase{"/s", true}, ModeCase{"/S 1234", true},
                      ModeCase{"/sfoo", true}, ModeCase{"/Sx /P", true},
                      ModeCase{"", false}, ModeCase{"/", false}, ModeCase{"S", false},
                      ModeCase{"/P", false}, ModeCase{"/p 1234", false}, ModeCase{"/C", false},
                      ModeCase{"/c:1234", false}, ModeCase{"/A", false}, ModeCase{"/a 99", false},
                      ModeCase{" /S", false}, ModeCase{"-S", false}, ModeCase{"/X", false},
                      ModeCase{"\xC3\xA9/S", false}, ModeCase{"/\xFF", false},
                      ModeCase{std::string(100000, 'x'), false},
                      ModeCase{"/S" + std::string(100000, 'y'), true}));

// A second copy makes no window at all, hidden or not: it knows it is not
// the only one before its form's window would be made.
TEST(Startup, SecondCopyEndsAtOnceWithoutMakingAWindow) {
  HeadlessToolkit tk("/S");
  tk.SetPrevInstance(true);
  Form1 form(tk);
  EXPECT_EQ(tk.Start(form, form.Window()), std::optional<int>(0));
  EXPECT_EQ(tk.forms_opened, 0);
  EXPECT_FALSE(tk.shown);
  EXPECT_EQ(tk.calls, std::vector<std::string>{"Cursor(1)"});
}

// Instance test, mode, topmost, tile build (snapshot first), cursor,
// clear, then the timers; the form is shown after the load returns. The
// snapshot's size, asked in twips, is clipped to the screen's pixels.
TEST(Startup, RunsItsStepsInOrder) {
  Saver s("/S");
  ASSERT_FALSE(s.Start());
  const std::vector<std::string> expected = {
      "Place(topmost)",
      "CopyScreen(0,0 1024x768 to 0,0)",
      "Cursor(-1)",
      "Cls",
      "Show",
  };
  EXPECT_EQ(s.tk.calls, expected);
  // Timer1 is started before Timer2 and both run; input waits for Timer2.
  EXPECT_TRUE(s.form.Timer1.Enabled());
  EXPECT_TRUE(s.form.Timer2.Enabled());
  EXPECT_LE(s.form.Timer1.Deadline(), s.form.Timer2.Deadline());
  EXPECT_FALSE(s.form.Window().Enabled());
  // All 48 tiles are visible when the load returns; the template is not.
  for (int i = 0; i < kTileCount; ++i) EXPECT_TRUE(s.Tile(i).Visible()) << i;
  EXPECT_FALSE(s.Tile(kTileTemplate).Visible());
}

TEST(Startup, FormDesignIsABlackBorderlessMaximizedDisabledWindow) {
  const FormSettings d = Form1::Design();
  EXPECT_EQ(d.caption, "");
  EXPECT_EQ(d.back_color, kBlack);
  EXPECT_FALSE(d.enabled);
  EXPECT_TRUE(d.maximized);
  EXPECT_FALSE(d.bordered);
  EXPECT_FALSE(d.show_in_taskbar);
}

struct ExitCase {
  const char* name;
  InputEvent event;
};

class ExitPaths : public ::testing::TestWithParam<ExitCase> {};

// Every way out after the start runs Form_Unload, which brings the cursor
// count back to where it was, and ends the process.
TEST_P(ExitPaths, RestoreTheCursor) {
  Saver s("/S");
  ASSERT_FALSE(s.Start());
  s.tk.At(1500 * kMillisecond, GetParam().event);
  const auto ended = s.RunUntilMs(3000);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(s.tk.CursorCount(), 0);
  EXPECT_EQ(s.tk.calls.back(), "Cursor(0)");
  EXPECT_EQ(s.tk.Now(), 1500 * kMillisecond);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ExitPaths,
    ::testing::Values(ExitCase{"key", {InputEvent::Kind::Key, 65}},
                      ExitCase{"button", {InputEvent::Kind::Button, 1}},
                      ExitCase{"close", {InputEvent::Kind::Close}}),
    [](const auto& info) { return std::string(info.param.name); });

// An outside close (a signal on X11) unloads even during the first second.
TEST(ExitPaths, CloseDuringTheGuardStillUnloads) {
  Saver s("/S");
  ASSERT_FALSE(s.Start());
  s.tk.At(200 * kMillisecond, {InputEvent::Kind::Close});
  EXPECT_EQ(s.RunUntilMs(1000), std::optional<int>(0));
  EXPECT_EQ(s.tk.CursorCount(), 0);
}

}  // namespace
}  // namespace tb::test
