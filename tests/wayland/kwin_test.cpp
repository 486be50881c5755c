// The saver on KDE Plasma's compositor: a headless KWin with two outputs
// side by side, read back through its screenshot interface and driven
// through its fake input.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <csignal>
#include <functional>
#include <thread>

#include "kwin_support.h"
#include "output_ticks.h"

namespace tb::wltest {
namespace {

class SaverOnKWin : public ::testing::Test {
 protected:
  SaverOnKWin() : kwin({.outputs = 2, .width = 640, .height = 480, .data_dirs = {}}) {}

  bool AllCovered() {
    return xtest::WaitUntil([this] { return CoverShows(kwin, 0) && CoverShows(kwin, 1); }, xtest::Patience(),
                            10ms);
  }
  bool DesktopBack() {
    return xtest::WaitUntil([this] { return PatternShows(kwin, 0) && PatternShows(kwin, 1); }, 2000ms, 20ms);
  }
  void Start() {
    saver = StartSaver(kwin, {"/S"});
    ASSERT_TRUE(AllCovered()) << "the saver does not cover both outputs";
  }
  bool EndedWithin(Ms timeout, int status = 0) {
    const auto ended = saver->WaitExit(timeout);
    return ended.has_value() && *ended == status;
  }

  KWin kwin;
  std::unique_ptr<Process> saver;
};

// Each output shows the tiles of one whole tick, pixel for pixel: the
// desktop as it was, cut into tiles.
TEST_F(SaverOnKWin, EachOutputShowsWholeTicksOfTheDesktopInTiles) {
  Start();
  int last[2] = {-1, -1};
  for (int sample = 0; sample < 12; ++sample) {
    const int output = sample % 2;
    const int tick = TickShownOn(kwin, output);
    ASSERT_GE(tick, 0) << "sample " << sample << " on output " << output << " is not a whole tick";
    ASSERT_GE(tick, last[output]) << "tiles went back in time";
    last[output] = tick;
  }
}

}  // namespace
}  // namespace tb::wltest
