// The test support's own parts that a test's verdict stands on: the
// guard that ends whatever a test started with the test, daemons
// included, and tells how busy those processes were (as this machine
// mounts its control groups, and where only cgroup v1 is mounted: in a
// private mount namespace, this machine's v1 hierarchies, or one named
// hierarchy of the test's own; the test program is guard_probe, which
// starts a daemon and a spinning child and ends); and the lookup of a
// test's children by name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "print_by_name.h"
#include "processes.h"
#include "test_processes.h"

namespace tb {
namespace {

using namespace std::chrono_literals;
using namespace tb::testsupport;
using tb::testing_support::PrintTo;

struct Mounts {
  const char* name;
  std::vector<std::string> wrap;  // runs the probe so
  const char* missing;            // why the probe cannot be run so, where it exits 77
};

// In a private mount namespace: the machine's v1 hierarchies alone (those
// of v2 unmounted), or one named v1 hierarchy of the test's own alone.
std::vector<std::string> InMounts(const std::string& script) {
  return {"unshare", "--mount", "--propagation", "private", "sh", "-c", script + "; exec \"$0\""};
}
const char kMachinesV1[] =
    "for m in $(awk '$(NF-2) == \"cgroup2\" { print $5 }' /proc/self/mountinfo); do umount \"$m\" || exit 77; done; "
    "grep -q ' - cgroup ' /proc/self/mountinfo || exit 77";
const char kNamedV1[] =
    "umount -R /sys/fs/cgroup 2>/dev/null; mount -t tmpfs tilebounce /sys/fs/cgroup && "
    "mkdir /sys/fs/cgroup/guard && "
    "mount -t cgroup -o none,name=tilebounce-guard cgroup /sys/fs/cgroup/guard || exit 77";

class TestGuard : public ::testing::TestWithParam<Mounts> {};

// Alive and not a zombie.
bool Alive(pid_t pid) {
  const std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  const auto end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

TEST_P(TestGuard, WhatATestStartedEndsWithItAndItsCpuIsTold) {
  if (!GetParam().wrap.empty() && geteuid() != 0) GTEST_SKIP() << "mounting a hierarchy takes root";
  const std::string dir = MakeTempDir("/tmp/tilebounce-guard-");
  const std::string out = dir + "/out.txt";
  std::vector<std::string> argv = GetParam().wrap;
  argv.push_back(TILEBOUNCE_GUARD_PROBE);
  Process probe(argv, {}, /*quiet=*/false, out);
  const auto status = probe.WaitExit(10000ms);
  ASSERT_TRUE(status.has_value()) << "the probe does not end";
  if (*status == 77) GTEST_SKIP() << GetParam().missing;
  ASSERT_EQ(*status, 0);
  pid_t daemon = 0;
  std::string busy;
  for (const std::string& line : ReadLines(out)) {
    if (line.rfind("daemon ", 0) == 0) daemon = static_cast<pid_t>(std::stol(line.substr(7)));
    if (line.rfind("busy ", 0) == 0) busy = line.substr(5);
  }
  std::filesystem::remove_all(dir);
  ASSERT_GT(daemon, 0) << "the probe started no daemon";
  if (busy == "none" && GetParam().wrap.empty())
    GTEST_SKIP() << "no control group can be made here (no hierarchy that serves, or no right to write one)";
  ASSERT_NE(busy, "none") << "the guard was not set up";
  ASSERT_FALSE(busy.empty()) << "the probe did not say how busy";
  EXPECT_GT(std::stoll(busy), 100'000'000) << "the spinning child's time on a CPU was not counted (ns)";
  EXPECT_TRUE(WaitUntil([&] { return !Alive(daemon); }, 10000ms, 10ms))
      << "the daemon the probe started outlived it";
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, TestGuard,
    ::testing::Values(Mounts{"AsThisMachineMountsThem", {}, ""},
                      Mounts{"OnlyThisMachinesCgroupV1", InMounts(kMachinesV1), "this machine mounts no cgroup v1 hierarchy"},
                      Mounts{"OnlyANamedCgroupV1", InMounts(kNamedV1), "no cgroup v1 hierarchy can be mounted here"}),
    [](const auto& info) { return std::string(info.param.name); });

// The children looked up by name are those alive: one that has ended and
// is not yet reaped (a zombie, as a saver that ended is until its parent
// waits for it) is not among them.
TEST(ChildrenNamed, AreTheLivingOnes) {
  Process living({"sleep", "30"}, {}, /*quiet=*/true);
  Process ended({"sleep", "0"}, {}, /*quiet=*/true);
  const std::string stat = "/proc/" + std::to_string(ended.Pid()) + "/stat";
  ASSERT_TRUE(WaitUntil([&] { return !Alive(ended.Pid()) && !ReadProcFile(stat).empty(); }, 10000ms))
      << "the short child did not end";
  EXPECT_EQ(ChildrenNamed(getpid(), "sleep"), std::vector<pid_t>{living.Pid()});
}

}  // namespace
}  // namespace tb
