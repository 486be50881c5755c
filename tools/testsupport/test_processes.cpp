#include "test_processes.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace tb::xtest {
namespace {

// The folder of this process's cgroup v2 group: the unified hierarchy's
// mount point (from /proc/self/mountinfo) and the "0::" line of
// /proc/self/cgroup. Empty where there is no unified hierarchy.
std::string OwnGroupFolder() {
  std::string mount;
  std::ifstream info("/proc/self/mountinfo");
  for (std::string line; mount.empty() && std::getline(info, line);) {
    // "id parent major:minor root mount-point options ... - type source ..."
    const auto dash = line.find(" - ");
    if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) continue;
    std::istringstream fields(line);
    std::string skip, point;
    fields >> skip >> skip >> skip >> skip >> point;
    mount = point;
  }
  if (mount.empty()) return "";
  std::ifstream groups("/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);)
    if (line.rfind("0::", 0) == 0) return mount + (line.size() > 4 ? line.substr(3) : "");
  return "";
}

bool WriteText(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// The guardian: waits until the test has ended (end of file on `ended`),
// then kills every process left in `group` until it is empty, and
// removes it. Only system calls here: the test may have had threads when
// it forked.
[[noreturn]] void Guard(int ended, const char* procs, const char* kill_file, const char* group) {
  for (char byte;;) {
    const ssize_t n = read(ended, &byte, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  // The group can be removed once no process is left in it, the test's
  // own included (it ends just after its end of the pipe closes).
  for (int round = 0; round < 1000 && rmdir(group) != 0; ++round) {  // ten seconds at most
    const int kill_fd = open(kill_file, O_WRONLY | O_CLOEXEC);
    if (kill_fd >= 0) {
      (void)!write(kill_fd, "1", 1);
      close(kill_fd);
    }
    // Older kernels have no cgroup.kill: each process named is killed.
    char text[4096];
    const int fd = open(procs, O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? read(fd, text, sizeof text - 1) : 0;
    if (fd >= 0) close(fd);
    text[n > 0 ? n : 0] = '\0';
    for (char *p = text, *end = text; *p != '\0'; p = end + 1) {
      const long pid = std::strtol(p, &end, 10);
      if (end == p) break;
      if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
      if (*end == '\0') break;
    }
    usleep(10000);
  }
  _exit(0);
}

std::string& GroupFolder() {
  static std::string folder;
  return folder;
}

// The processes the test started that still run, whatever started them
// in turn (the test's own left out).
std::vector<pid_t> TestProcesses() {
  std::vector<pid_t> found;
  std::ifstream procs(GroupFolder() + "/cgroup.procs");
  for (pid_t pid; procs >> pid;)
    if (pid != getpid()) found.push_back(pid);
  return found;
}

}  // namespace

std::string ReadProcFile(const std::string& path) {
  char text[512];
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  const ssize_t n = read(fd, text, sizeof text);
  close(fd);
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "";
}

void GuardTestProcesses() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string parent = OwnGroupFolder();
    if (parent.empty()) return;
    const std::string group = parent + "/tilebounce-test-" + std::to_string(getpid());
    if (mkdir(group.c_str(), 0755) != 0) return;
    const std::string procs = group + "/cgroup.procs", kill_file = group + "/cgroup.kill";
    int ended[2];
    if (pipe2(ended, O_CLOEXEC) != 0) {
      rmdir(group.c_str());
      return;
    }
    const pid_t guardian = fork();
    if (guardian == 0) {
      // Apart from the test's session, and holding nothing of the test's
      // but its end of the pipe: ctest waits for the test's output to
      // close, and may kill its process group.
      setsid();
      dup2(ended[0], 3);
      close_range(4, ~0U, 0);
      const int null = open("/dev/null", O_RDWR);
      for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
      Guard(3, procs.c_str(), kill_file.c_str(), group.c_str());
    }
    close(ended[0]);
    if (guardian < 0) {
      close(ended[1]);
      rmdir(group.c_str());
      return;
    }
    if (!WriteText(procs, std::to_string(getpid()))) {
      close(ended[1]);  // the guardian finds the group empty and removes it
      return;
    }
    // ended[1] stays open for the test's life: its end is the guardian's
    // signal.
    GroupFolder() = group;
  });
}

std::optional<std::chrono::nanoseconds> TestProcessesBusy() {
  if (GroupFolder().empty()) return std::nullopt;
  long long total = 0;
  for (const pid_t pid : TestProcesses()) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) continue;  // ended meanwhile
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      // "time on a CPU, time waiting for one, time slices", in ns.
      const std::string text = ReadProcFile(tasks + "/" + entry->d_name + "/schedstat");
      long long run = 0, wait = 0;
      if (std::sscanf(text.c_str(), "%lld %lld", &run, &wait) == 2) total += run + wait;
    }
    closedir(dir);
  }
  return std::chrono::nanoseconds(total);
}

}  // namespace tb::xtest
