// The saver's start and end on a real X server.
// gtest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include <algorithm>
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
// clang-format on
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <thread>

#include "print_by_name.h"
#include "program_under_test.h"
#include "xvfb_support.h"

namespace tb::xtest {

using namespace tb::testsupport;
using namespace tb::xsupport;

namespace {

using tb::testing_support::PrintTo;

constexpr int kW = 803, kH = 602;

// True when the cursor that shows now has no visible pixel.
bool CursorHidden(Display* d) {
  XFixesCursorImage* img = XFixesGetCursorImage(d);
  if (img == nullptr) return false;
  bool hidden = true;
  for (int i = 0; i < img->width * img->height; ++i)
    if ((img->pixels[i] >> 24) != 0) hidden = false;
  XFree(img);
  return hidden;
}

// Runs the saver with `args` to its end and returns its status; expects
// the end within a second of the start, beyond Wine's own start (`wine`).
std::optional<int> RunToItsEnd(const Xvfb& x, const std::vector<std::string>& args, Ms wine) {
  const auto began = std::chrono::steady_clock::now();
  auto saver = StartSaver(x, args);
  const auto status = saver->WaitExit(Patience());
  const auto took = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - began);
  EXPECT_LE(took, wine + 1000ms) << "ended after " << took.count() << " ms, of which Wine's start "
                                 << wine.count() << " ms";
  return status;
}

class SaverOnXvfb : public ::testing::Test {
 protected:
  SaverOnXvfb() : x(kW, kH) {
    PaintRootPattern(x.Dpy());
    MovePointer(x.Dpy(), 400, 300);
  }
  Window WaitForSaverWindow() { return WaitForSaverShown(x.Dpy(), Patience()); }
  Xvfb x;
};

TEST_F(SaverOnXvfb, RunMapsOneBlackOverrideRedirectWindowOverTheRoot) {
  auto saver = StartSaver(x, {"/S"});
  const Window w = WaitForSaverWindow();
  ASSERT_NE(w, None) << "no saver window";
  const Geometry g = GetGeometry(x.Dpy(), w);
  EXPECT_TRUE(g.override_redirect);
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 0);
  EXPECT_EQ(g.w, kW);
  EXPECT_EQ(g.h, kH);
  EXPECT_EQ(SaverWindows(x.Dpy()).size(), 1u);
  // Topmost: it is the last (highest) mapped child of the root.
  EXPECT_EQ(MappedChildren(x.Dpy(), x.Root()).back(), w);
  // Where no tile lies, the window is black: the top-left corner, which the
  // first tile leaves as it drifts down and right, one pixel a tick.
  std::this_thread::sleep_for(200ms);
  const Capture corner = ReadWindow(x.Dpy(), x.Root(), 0, 0, 3, 3);
  for (int yy = 0; yy < 3; ++yy)
    for (int xx = 0; xx < 3; ++xx) EXPECT_EQ(corner.Pixel(xx, yy), 0u) << xx << "," << yy;
  EXPECT_TRUE(saver->Running());
}

TEST_F(SaverOnXvfb, CursorIsHiddenWhileRunningAndBackAfterTheEnd) {
  ASSERT_FALSE(CursorHidden(x.Dpy()));
  auto saver = StartSaver(x, {"/S"});
  ASSERT_NE(WaitForSaverWindow(), None);
  EXPECT_TRUE(WaitUntil([&] { return CursorHidden(x.Dpy()); }, Patience()));
  saver->Signal(SIGTERM);
  ASSERT_TRUE(saver->WaitExit(Slack(1000ms)).has_value());
  EXPECT_FALSE(CursorHidden(x.Dpy()));
}

// An X error that is not the saver's doing (another client freed the
// saver's pictures) is told in a line, once for each kind, and the saver
// goes on: input still ends it, with the cursor given back.
TEST_F(SaverOnXvfb, AnXErrorIsToldOnceAndTheSaverGoesOn) {
  if (Program().Windows()) GTEST_SKIP() << "the X11 build's own error handler";
  const std::string err = ::testing::TempDir() + "/tilebounce_x_error.txt";
  Process saver({TILEBOUNCE_BIN, "/S"}, SaverEnv(x), /*quiet=*/false, err);
  const Window w = WaitForSaverWindow();
  ASSERT_NE(w, None);
  // The saver's resources share its window's client part; any client may
  // free a pixmap. Ids that name none are refused, quietly.
  Display* d = x.Dpy();
  XSync(d, False);
  const auto old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const XID base = w & ~static_cast<XID>(0x1FFFFF);
  for (XID id = base + 1; id < base + 0x400; ++id)
    if (id != w) XFreePixmap(d, id);
  XSync(d, False);
  XSetErrorHandler(old);
  ASSERT_TRUE(WaitUntil([&] { return !ReadLines(err).empty(); }, Patience())) << "no error was told";
  std::this_thread::sleep_for(1200ms);  // many frames, each failing alike
  ASSERT_TRUE(saver.Running()) << "the error ended the saver";
  const auto lines = ReadLines(err);
  EXPECT_LE(lines.size(), 3U);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("tilebounce: X error: ", 0), 0U) << lines[i];
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(lines[i], lines[j]) << "told twice";
  }
  PressKey(d, "a");
  EXPECT_EQ(saver.WaitExit(Patience()), 0);
  EXPECT_FALSE(CursorHidden(d));
}

TEST_F(SaverOnXvfb, ASecondCopyEndsAtOnceAndTheFirstGoesOn) {
  auto first = StartSaver(x, {"/S"});
  const Window w = WaitForSaverWindow();
  ASSERT_NE(w, None);
  const auto status = RunToItsEnd(x, {"/S"}, WineStartOn(x));
  ASSERT_TRUE(status.has_value()) << "second copy still running";
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(first->Running());
  EXPECT_EQ(SaverWindows(x.Dpy()), std::vector<Window>{w});
}

struct NoDisplayCase {
  const char* name;
  const char* display;  // "" unsets DISPLAY
  const char* wayland;  // "" unsets WAYLAND_DISPLAY
  const char* message;
};

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, SaysWhyAndExitsNonZero) {
  if (Program().Windows()) GTEST_SKIP() << "the X11 build's own message";
  const std::string out = ::testing::TempDir() + "/tilebounce_stderr_" + GetParam().name + ".txt";
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR ";
  if (GetParam().display[0]) cmd += std::string("DISPLAY='") + GetParam().display + "' ";
  if (GetParam().wayland[0]) cmd += std::string("WAYLAND_DISPLAY='") + GetParam().wayland + "' ";
  cmd += TILEBOUNCE_BIN " /S 2>" + out;
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_NE(WEXITSTATUS(rc), 0);
  FILE* f = std::fopen(out.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  char more[8];
  EXPECT_EQ(std::fgets(more, sizeof more, f), nullptr) << "more than one line";
  std::fclose(f);
  const std::string told(line);
  EXPECT_NE(told.find(GetParam().message), std::string::npos) << told;
  EXPECT_LE(told.size(), 300U) << "a long line";
  EXPECT_TRUE(std::all_of(told.begin(), told.end() - 1, [](char c) { return c >= 0x20 && c < 0x7f; }))
      << "control or other unprintable bytes: " << told;
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplay,
                         ::testing::Values(NoDisplayCase{"Unset", "", "", "DISPLAY is not set"},
                                           NoDisplayCase{"Nowhere", ":4242", "",
                                                         "cannot open X display \":4242\""},
                                           NoDisplayCase{"NoCompositor", "", "/nonexistent/wayland-9",
                                                         "no Wayland compositor answers at "
                                                         "\"/nonexistent/wayland-9\"; no X display"},
                                           // Told as one short line of its own, whatever the name holds.
                                           NoDisplayCase{"Unprintable", "",
                                                         "/nonexistent/\x1b[2J\nfake line\t"
                                                         "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"
                                                         "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"
                                                         "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"
                                                         "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"
                                                         "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
                                                         "no Wayland compositor answers at \"/nonexistent/?[2J?fake line?"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tb::xtest
