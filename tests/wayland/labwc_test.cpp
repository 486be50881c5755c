// The saver on labwc: a headless labwc with two outputs side by side,
// read back with grim, typed on and pointed at with a virtual keyboard
// and pointer of the test's own. Every case of the display suite runs.
#include <gtest/gtest.h>

#include "labwc_support.h"
#include "over_a_lock.h"
#include "saver_on_display.h"
#include "sway_support.h"

namespace tb::wltest {
namespace {

// Where labwc is not to be had, none runs, and each says why.
class LabwcHere : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const std::string why = Labwc::WhyNotHere(); !why.empty()) GTEST_SKIP() << why;
  }
};
// gtest owns the environments it is given.
[[maybe_unused]] ::testing::Environment* const kHere = ::testing::AddGlobalTestEnvironment(new LabwcHere);

class LabwcDisplay : public DisplayUnderTest {
 public:
  // The pointer rests at the first output's middle, where the outputs
  // are now (labwc put it in its own first layout).
  LabwcDisplay() { Input().MoveTo(320, 240); }
  Compositor& Display() override { return labwc; }
  xtest::InputDriver& Input() override {
    if (!input) input = std::make_unique<VirtualInput>(labwc);
    return *input;
  }
  std::unique_ptr<IdleHost> StartIdleHost(int seconds) override { return Swayidle(labwc, seconds); }
  Labwc labwc{{{0, 0, 640, 480}, {640, 0, 640, 480}}};
  std::unique_ptr<VirtualInput> input;
};

const DisplayMaker kLabwc{"Labwc", [] { return std::make_unique<LabwcDisplay>(); }};

// A saver started over swaylock's lock shows nothing, takes no key from
// the lock and ends.
TEST(SaverOnLabwc, OverALockItTakesNoKeyAndEnds) {
  LabwcDisplay d;
  ExpectASaverOverALockToGiveWay(d.labwc, d.Input());
}

}  // namespace

INSTANTIATE_SAVER_ON_DISPLAY(Labwc, kLabwc);

}  // namespace tb::wltest
