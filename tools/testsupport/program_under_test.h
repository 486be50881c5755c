#pragma once
// The saver program the tests run, as the run's environment tells it, read
// once: this build's own, or the Windows build under Wine (CTest's Wine
// runs set TILEBOUNCE_SAVER to its .scr). What differs between the two is
// told here and asked of it; nothing else reads the environment for it.
#include <string>

#include "processes.h"

namespace tb::testsupport {

struct ProgramUnderTest {
  // The Windows build's .scr, run under Wine; empty: this build's own.
  std::string windows_scr;
  bool Windows() const { return !windows_scr.empty(); }
  // How many times as long as this build's own its start may take (Wine
  // starts its server and loads a Windows program).
  int start_slowness = 1;
  // How long to wait for a state that only the machine's speed delays.
  Ms patience = std::chrono::milliseconds(10000);
};

const ProgramUnderTest& Program();

}  // namespace tb::testsupport
