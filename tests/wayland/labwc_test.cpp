// The saver on labwc, where the release has it (Debian 13 on): every case
// of the display suite runs.
#include "headless_wlroots_display.h"
#include "labwc_support.h"

namespace tb::wltest {

using namespace tb::wlsupport;
using namespace tb::displaytest;

namespace {

// gtest owns the environments it is given.
[[maybe_unused]] ::testing::Environment* const kHere = ::testing::AddGlobalTestEnvironment(new CompositorHere<Labwc>);

const DisplayMaker kLabwc{"Labwc", [] { return std::make_unique<HeadlessWlrootsDisplay<Labwc>>(); }};

TEST(SaverOnLabwc, OverALockItTakesNoKeyAndEnds) { ExpectASaverOverALockToGiveWayOn<Labwc>(); }

}  // namespace

INSTANTIATE_SAVER_ON_DISPLAY(Labwc, kLabwc);

}  // namespace tb::wltest
