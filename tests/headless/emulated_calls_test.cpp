#include <string>
#include <vector>

#include "print_by_name.h"
#include "saver_fixture.h"

namespace tb::test {
namespace {

using tb::testing_support::PrintTo;
constexpr HDC kScreen = EmulatedCallsToolkit::kScreenDC;
constexpr HDC kImage = EmulatedCallsToolkit::kFormImageDC;

// The saver, loaded, with what its start did forgotten.
struct LoadedSaver : Saver {
  LoadedSaver() {
    EXPECT_FALSE(Start());
    tk.calls.clear();
  }
};

struct CopyCase {
  const char* name;
  HDC to;
  int x, y, cx, cy;
  HDC from;
  int x1, y1;
  DWORD rop;
  BOOL result;
  std::vector<std::string> calls;
};

class ScreenCopies : public ::testing::TestWithParam<CopyCase> {};

// Where Windows has no such calls, BitBlt copies only from the screen into
// the form's image, clipped to both as GDI clips (on a 1024 x 768 screen).
TEST_P(ScreenCopies, AreClippedToTheScreenOrRefused) {
  const CopyCase& t = GetParam();
  LoadedSaver s;
  EXPECT_EQ(s.tk.BitBlt(t.to, t.x, t.y, t.cx, t.cy, t.from, t.x1, t.y1, t.rop), t.result);
  EXPECT_EQ(s.tk.calls, t.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ScreenCopies,
    ::testing::Values(
        CopyCase{"SizesInTwips", kImage, 0, 0, 15360, 11520, kScreen, 0, 0, SRCCOPY, 1,
                 {"CopyScreen(0,0 1024x768 to 0,0)"}},
        CopyCase{"RunningOffBothSides", kImage, 100, 50, 2000, 2000, kScreen, 10, 20, SRCCOPY, 1,
                 {"CopyScreen(10,20 924x718 to 100,50)"}},
        CopyCase{"StartingLeftOfTheImage", kImage, -10, 0, 100, 100, kScreen, 0, 0, SRCCOPY, 1,
                 {"CopyScreen(10,0 90x100 to 0,0)"}},
        CopyCase{"NothingLeftAfterClipping", kImage, 2000, 0, 100, 100, kScreen, 0, 0, SRCCOPY, 1, {}},
        CopyCase{"AnotherRasterOperation", kImage, 0, 0, 100, 100, kScreen, 0, 0, SRCCOPY + 1, 0, {}},
        CopyCase{"OntoTheScreen", kScreen, 0, 0, 100, 100, kImage, 0, 0, SRCCOPY, 0, {}},
        CopyCase{"FromAnUnknownContext", kImage, 0, 0, 100, 100, 0, 0, 0, SRCCOPY, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the form's own window is placed, and only the screen has a context.
TEST(EmulatedCalls, KnowOnlyTheFormsWindowAndTheScreen) {
  LoadedSaver s;
  const HWND form = s.form.Window().hwnd();
  EXPECT_EQ(s.tk.GetDC(form), 0);
  EXPECT_EQ(s.tk.GetDC(0), kScreen);
  EXPECT_EQ(s.tk.SetWindowPos(form + 1, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), 0);
  EXPECT_EQ(s.tk.SetWindowPos(0, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), 0);
  EXPECT_EQ(s.tk.SetWindowPos(form, 0, 5, 6, 100, 200, 0), 1);
  EXPECT_EQ(s.tk.SetWindowPos(form, HWND_TOPMOST, 5, 6, 100, 200, SWP_NOMOVE), 1);
  EXPECT_EQ(s.tk.calls, (std::vector<std::string>{"Place(not topmost, at 5,6, size 100x200)",
                                                   "Place(topmost, size 100x200)"}));
}

}  // namespace
}  // namespace tb::test
