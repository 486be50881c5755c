/*
 * Takes the tests' waits from Program(), asked at each call.
 */
#include "patience.h"

#include "program_under_test.h"

namespace tb::testsupport {

Ms Slack(Ms t) { return Program().start_slowness * t; }

Ms Patience() { return Program().patience; }

}  // namespace tb::testsupport
