#include "patience.h"

#include <cstdlib>

namespace tb::testsupport {

bool UnderWine() {
  const char* scr = std::getenv("TILEBOUNCE_SAVER");
  return scr != nullptr && *scr != '\0';
}

Ms Slack(Ms t) { return UnderWine() ? 4 * t : t; }

Ms Patience() { return UnderWine() ? 30000ms : 10000ms; }

}  // namespace tb::testsupport
