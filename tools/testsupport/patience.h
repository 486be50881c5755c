#pragma once
// How long the tests wait, whatever the display: the program under test
// may be the Windows build under Wine, whose start is slower.
#include "processes.h"

namespace tb::testsupport {

// The program under test is the Windows build under Wine: TILEBOUNCE_SAVER
// names a .scr file.
bool UnderWine();
// `t`, stretched for the slower start of a program under Wine.
Ms Slack(Ms t);
// How long to wait for a state that only the machine's speed delays (the
// saver up and showing its first frame): long, since a busy machine (or
// Wine's start) may take seconds; the benchmark measures how fast it is.
Ms Patience();

}  // namespace tb::testsupport
