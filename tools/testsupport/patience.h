#pragma once
// How long the tests wait, whatever the display, for the program under
// test (see program_under_test.h: its start may be slower).
#include "processes.h"

namespace tb::testsupport {

// `t`, stretched for the program's slower start.
Ms Slack(Ms t);
// How long to wait for a state that only the machine's speed delays (the
// saver up and showing its first frame): long, since a busy machine (or
// the program's slower start) may take seconds; the benchmark measures how
// fast it is.
Ms Patience();

}  // namespace tb::testsupport
