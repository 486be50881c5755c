// The saver on KDE Plasma's compositor: a headless KWin with two outputs
// side by side, read back through its screenshot interface (or, where it
// serves none, from the X server it is nested on) and driven through its
// fake input.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "kwin_support.h"
#include "pipe_sightings.h"
#include "output_ticks.h"
#include "saver_on_display.h"

namespace tb::wltest {

using namespace tb::testsupport;
using namespace tb::wlsupport;
using namespace tb::displaytest;

namespace {

// Where KWin serves no screenshots (KWin 6 without a GPU), the tests that
// need the desktop in the saver's tiles, or KWin's judgement of who may
// read the screen, say why and are skipped; the rest run there too.
#define SKIP_WITHOUT_SCREENSHOTS() \
  if (const std::string why = WhyKWinServesNoScreenshots(); !why.empty()) GTEST_SKIP() << why

KWinOptions TwoOutputs() {
  KWinOptions o;
  o.width = 640;
  o.height = 480;
  return o;
}

class KWinDisplay : public DisplayUnderTest {
 public:
  Compositor& Display() override { return kwin; }
  InputDriver& Input() override { return input; }
  // KWin hands the saver each output's picture through a pipe of the
  // saver's, which the saver closes once it has read it whole, before it
  // can arm; it makes no other pipe. Seen open, it had not armed.
  std::unique_ptr<LoadWatch> WatchLoad() override {
    class Pipes : public LoadWatch {
     public:
      void SaverStarted(pid_t pid) override { sightings_ = std::make_unique<testsupport::PipeSightings>(pid); }
      std::optional<std::chrono::steady_clock::time_point> LoadedAfter() override {
        return sightings_ ? sightings_->LastSeenOfClosed() : std::nullopt;
      }

     private:
      std::unique_ptr<testsupport::PipeSightings> sightings_;
    };
    return std::make_unique<Pipes>();
  }
  // KWin times idleness with Qt's coarse timers, which may fire up to
  // 5 % early.
  Ms IdleFloor(Ms idle) const override { return idle * 95 / 100; }
  std::string WhyNot(Check check) const override {
    return check == Check::kTicks ? WhyKWinServesNoScreenshots() : "";
  }
  std::unique_ptr<IdleHost> StartIdleHost(int seconds) override { return Swayidle(kwin, seconds); }
  KWin kwin{TwoOutputs()};
  FakeInput input{kwin};
};

const DisplayMaker kKWin{"KWin", [] { return std::make_unique<KWinDisplay>(); }};

class SaverOnKWin : public DisplayFixture, public ::testing::Test {
 protected:
  SaverOnKWin() : DisplayFixture(kKWin) {}
};

// KWin applies a window's idle inhibitor to its idle notifications:
// tilebounce-idle holds back while a full-screen window holds one, for
// three times the idle time; once the window closes, the saver comes
// after the whole idle time again, within 2 s more.
TEST_F(SaverOnKWin, TheIdleCompanionHoldsBackWhileAWindowInhibitsIdle) {
  const InhibitedRun run = RunIdleCompanionPastAnInhibitor(c, 2, 6000ms, 2000ms);
  EXPECT_FALSE(run.started_while_held) << "the saver started while a window held an idle inhibitor";
  ASSERT_TRUE(run.started_after_release.has_value()) << "no saver within the idle time + 2 s of the window closing";
  EXPECT_GE(*run.started_after_release, display->IdleFloor(2000ms)) << "the saver came before the idle time had passed again";
}

// On an output of scale 2 the tiles are as sharp as the desktop was: each
// of the output's own pixels shows its own pixel of the desktop.
TEST(SaverOnKWinAtScale2, TilesAreSharp) {
  SKIP_WITHOUT_SCREENSHOTS();
  KWinOptions options;
  options.outputs = 1;
  options.width = 320;
  options.height = 240;
  options.scale = 2;
  ExpectSharpTilesAtScale2(KWin(options));
}

// KWin as a Plasma session runs it, checking who may read the screen.
KWinOptions Checked(std::vector<std::string> data_dirs = {}) {
  KWinOptions o = TwoOutputs();
  o.open = false;
  o.data_dirs = std::move(data_dirs);
  return o;
}

// Run from the build tree, the saver is no installed program that KWin
// hands the screen to: one line that says what to do (with the service
// cache's tool of the Plasma the session says it is), status 1, and the
// screen never covered (a black screen in place of the desktop).
TEST(SaverOnACheckingKWin, RefusedSaysSoInOneLineAndCoversNothing) {
  SKIP_WITHOUT_SCREENSHOTS();
  KWin kwin(Checked());
  const std::string err = kwin.Dir() + "/saver-stderr.txt";
  const std::string plasma = std::to_string(KWinMajorVersion());
  std::vector<std::string> env = kwin.ClientEnv();
  env.push_back("KDE_SESSION_VERSION=" + plasma);
  Process saver({TILEBOUNCE_BIN, "/S"}, env, /*quiet=*/false, err);
  ASSERT_EQ(saver.WaitExit(Patience()), 1);
  const auto lines = ReadLines(err);
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_NE(lines[0].find("install"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("kbuildsycoca" + plasma), std::string::npos) << lines[0];
  EXPECT_TRUE(PatternShows(kwin, 0) && PatternShows(kwin, 1));
}

// Installed (cmake --install), with its desktop entry where KWin looks,
// the saver gets the screen from a KWin that checks, as in a Plasma
// session: the tiles show the desktop.
TEST(SaverOnACheckingKWin, InstalledItShowsTheDesktopInTiles) {
  SKIP_WITHOUT_SCREENSHOTS();
  const std::string prefix = ::testing::TempDir() + "/kwin-installed/usr";
  std::filesystem::remove_all(prefix);
  Process install({"cmake", "--install", TILEBOUNCE_BUILD_DIR, "--prefix", prefix}, {}, /*quiet=*/true);
  ASSERT_EQ(install.WaitExit(60000ms), 0);
  KWin kwin(Checked({prefix + "/share"}));
  auto saver = std::make_unique<Process>(std::vector<std::string>{prefix + "/bin/tilebounce", "/S"},
                                         kwin.ClientEnv());
  ASSERT_TRUE(WaitUntil([&] { return CoverShows(kwin, 0) && CoverShows(kwin, 1); }, Patience(),
                               10ms))
      << "the installed saver does not cover both outputs";
  for (int output = 0; output < 2; ++output)
    EXPECT_GE(TickShownOn(kwin, output), 0) << "output " << output << " shows no whole tick of the desktop";
  saver->Signal(SIGTERM);
  EXPECT_EQ(saver->WaitExit(1000ms), 0);
}

}  // namespace

INSTANTIATE_SAVER_ON_DISPLAY(KWin, kKWin);

}  // namespace tb::wltest
