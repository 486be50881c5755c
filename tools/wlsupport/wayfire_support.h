#pragma once
// A private headless Wayfire, its outputs placed by its configuration.
#include <string>
#include <vector>

#include "headless_wlroots.h"

namespace tb::wlsupport {

class Wayfire : public HeadlessWlroots {
 public:
  // Why Wayfire cannot be started here ("" where it can): not installed,
  // or a release that needs a GPU (before 0.10).
  static std::string WhyNotHere();
  // Starts Wayfire with the outputs given (scale 1, untransformed), named
  // HEADLESS-1, -2, ... in order.
  explicit Wayfire(std::vector<testsupport::OutputSpec> outputs);
};

}  // namespace tb::wlsupport
