// The saver on Wayfire, where the release starts without a GPU (0.10,
// Debian unstable's): every case of the display suite runs.
#include "headless_wlroots_display.h"
#include "wayfire_support.h"

namespace tb::wltest {

using namespace tb::wlsupport;
using namespace tb::displaytest;

namespace {

// gtest owns the environments it is given.
[[maybe_unused]] ::testing::Environment* const kHere =
    ::testing::AddGlobalTestEnvironment(new CompositorHere<Wayfire>);

const DisplayMaker kWayfire{"Wayfire", [] { return std::make_unique<HeadlessWlrootsDisplay<Wayfire>>(); }};

TEST(SaverOnWayfire, OverALockItTakesNoKeyAndEnds) { ExpectASaverOverALockToGiveWayOn<Wayfire>(); }

}  // namespace

INSTANTIATE_SAVER_ON_DISPLAY(Wayfire, kWayfire);

}  // namespace tb::wltest
