#pragma once
// A private headless labwc, its outputs set with wlr-randr.
#include <string>
#include <vector>

#include "headless_wlroots.h"

namespace tb::wlsupport {

class Labwc : public HeadlessWlroots {
 public:
  // Why labwc cannot be started here ("" where it can): not installed
  // (Debian has it from Debian 13 on), or wlr-randr missing.
  static std::string WhyNotHere();
  // Starts labwc with the outputs given (scale 1, untransformed), named
  // HEADLESS-1, -2, ... in order.
  explicit Labwc(std::vector<testsupport::OutputSpec> outputs);
};

}  // namespace tb::wlsupport
