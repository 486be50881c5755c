// A test program in little, for the tests of the per-test guard: it
// starts a daemon (a process that leaves its parent and its session, as
// Wine's server and GNOME's ibus-daemon do) and a child that spins, says
// the daemon's pid and how busy the guard saw its processes, and ends
// without ending the daemon.
#include <cstdio>
#include <thread>

#include "processes.h"
#include "test_processes.h"

int main() {
  using namespace tb::testsupport;
  // The shell's echo goes to this program's standard output.
  Process starter({"sh", "-c", "setsid sleep 300 </dev/null >/dev/null 2>&1 & echo daemon $!"}, {});
  if (starter.WaitExit(10000ms) != 0) return 1;
  std::fflush(stdout);
  Process spin({"sh", "-c", "while :; do :; done"}, {}, /*quiet=*/true);
  const auto before = TestProcessesBusy();
  std::this_thread::sleep_for(300ms);
  const auto after = TestProcessesBusy();
  if (before && after)
    std::printf("busy %lld\n", static_cast<long long>((*after - *before).count()));
  else
    std::printf("busy none\n");
  return 0;
}
