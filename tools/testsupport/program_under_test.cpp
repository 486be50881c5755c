/*
 * Settles on the first call which saver the tests run and keeps that for the life of the process;
 * an unset or empty TILEBOUNCE_SAVER leaves the defaults.
 */
#include "program_under_test.h"

#include <cstdlib>

namespace tb::testsupport {

namespace {

ProgramUnderTest FromEnvironment() {
  ProgramUnderTest program;
  const char* scr = std::getenv("TILEBOUNCE_SAVER");
  if (scr == nullptr || *scr == '\0') return program;
  program.windows_scr = scr;
  program.start_slowness = 4;
  program.patience = std::chrono::milliseconds(30000);
  return program;
}

}  // namespace

const ProgramUnderTest& Program() {
  static const ProgramUnderTest program = FromEnvironment();
  return program;
}

}  // namespace tb::testsupport
