#pragma once
// What a test program starts ends with it. Before its first child, the
// test moves itself into a control group of its own (cgroup v2, or a v1
// hierarchy where only those are mounted), and a guardian outside it
// waits for the test to end (a pipe only the test holds), however it
// ends: returned, failed, or killed by ctest on its timeout. Then the guardian kills whatever is left in the group, daemons
// included (the ibus-daemon GNOME Shell starts, Wine's server), which
// would otherwise keep running and hold ctest's output pipe open.
#include <chrono>
#include <optional>
#include <string>

namespace tb::testsupport {

// The text of a small file under /proc, read with read(2): a process or
// thread that ends meanwhile makes the read fail (ESRCH), which a stream
// buffer would throw. Empty when it cannot be read.
std::string ReadProcFile(const std::string& path);

// Sets the guard up once; the test support calls it before starting any
// process. Where no control group can be made (no hierarchy that serves,
// or no right to write it), the test runs without the guard.
void GuardTestProcesses();

// The time the processes the test started have spent on a CPU or waiting
// for one, summed over their threads; none without the guard.
std::optional<std::chrono::nanoseconds> TestProcessesBusy();

}  // namespace tb::testsupport
