#pragma once
// A headless wlroots compositor of the tests' own (labwc, Wayfire) as a
// display of the suite: two outputs side by side, read back with grim,
// typed on and pointed at with a virtual keyboard and pointer of the
// test's own; where the compositor is not to be had, no case runs, and
// each says why.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "over_a_lock.h"
#include "saver_on_display.h"
#include "sway_support.h"

namespace tb::wltest {

template <typename C>
class HeadlessWlrootsDisplay : public displaytest::DisplayUnderTest {
 public:
  // The pointer rests at the first output's middle, where the outputs
  // are now (the compositor put it in its own first layout).
  HeadlessWlrootsDisplay() { Input().MoveTo(320, 240); }
  testsupport::Compositor& Display() override { return compositor; }
  testsupport::InputDriver& Input() override {
    if (!input) input = std::make_unique<wlsupport::VirtualInput>(compositor);
    return *input;
  }
  std::unique_ptr<IdleHost> StartIdleHost(int seconds) override { return displaytest::Swayidle(compositor, seconds); }
  C compositor{{{0, 0, 640, 480}, {640, 0, 640, 480}}};
  std::unique_ptr<wlsupport::VirtualInput> input;
};

template <typename C>
class CompositorHere : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const std::string why = C::WhyNotHere(); !why.empty()) GTEST_SKIP() << why;
  }
};

// The display, and a saver started over swaylock's lock there: it shows
// nothing, takes no key from the lock and ends.
template <typename C>
void ExpectASaverOverALockToGiveWayOn() {
  HeadlessWlrootsDisplay<C> d;
  displaytest::ExpectASaverOverALockToGiveWay(d.compositor, d.Input());
}

}  // namespace tb::wltest
