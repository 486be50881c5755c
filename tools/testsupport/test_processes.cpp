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
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tb::testsupport {
namespace {

// A control-group hierarchy mounted here: where, which part of it the
// mount shows, and its kind ("cgroup2", or "cgroup" with its options).
struct Hierarchy {
  std::string mount, root, type, options;
};

std::vector<Hierarchy> MountedHierarchies() {
  std::vector<Hierarchy> found;
  std::ifstream info("/proc/self/mountinfo");
  for (std::string line; std::getline(info, line);) {
    // "id parent major:minor root mount-point options ... - type source super-options"
    const auto dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream fields(line.substr(0, dash)), tail(line.substr(dash + 3));
    Hierarchy h;
    std::string skip, source;
    fields >> skip >> skip >> skip >> h.root >> h.mount;
    tail >> h.type >> source >> h.options;
    if (h.type == "cgroup2" || h.type == "cgroup") found.push_back(h);
  }
  return found;
}

bool HasOption(const std::string& options, const std::string& option) {
  return ("," + options + ",").find("," + option + ",") != std::string::npos;
}

// The folders of this process's own groups that a group of the test's may
// be made in, best first: the unified hierarchy's (cgroup v2), then a v1
// hierarchy whose controller changes nothing of how the test runs unless
// asked (pids, freezer), then one with no controller at all (a named
// one). A v1 hierarchy's line in /proc/self/cgroup names its controllers,
// or its name as "name=..."; the v2 line names none.
std::vector<std::string> OwnGroupFolders() {
  std::vector<std::pair<std::string, std::string>> groups;  // controllers, path
  std::ifstream lines("/proc/self/cgroup");
  for (std::string line; std::getline(lines, line);) {
    const auto first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    groups.emplace_back(line.substr(first + 1, second - first - 1), line.substr(second + 1));
  }
  const auto folder = [](const Hierarchy& h, const std::string& path) -> std::string {
    // A mount of a group below the root shows that group's part only.
    if (h.root == "/") return h.mount + (path == "/" ? "" : path);
    if (path.rfind(h.root, 0) != 0) return "";
    return h.mount + path.substr(h.root.size());
  };
  std::vector<std::string> best[4];
  for (const Hierarchy& h : MountedHierarchies())
    for (const auto& [controllers, path] : groups) {
      if (h.type == "cgroup2") {
        if (controllers.empty()) best[0].push_back(folder(h, path));
        continue;
      }
      if (controllers.empty() || !HasOption(h.options, controllers)) continue;
      if (controllers == "pids") best[1].push_back(folder(h, path));
      else if (controllers == "freezer") best[2].push_back(folder(h, path));
      else if (controllers.rfind("name=", 0) == 0) best[3].push_back(folder(h, path));
    }
  std::vector<std::string> folders;
  for (const auto& kind : best)
    for (const std::string& f : kind)
      if (!f.empty()) folders.push_back(f);
  return folders;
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
  // own included (it ends just after its end of the pipe closes). A v1
  // group has no cgroup.kill.
  for (int round = 0; round < 1000 && rmdir(group) != 0; ++round) {  // ten seconds at most
    const int kill_fd = open(kill_file, O_WRONLY | O_CLOEXEC);
    if (kill_fd >= 0) {
      (void)!write(kill_fd, "1", 1);
      close(kill_fd);
    }
    // Older kernels and v1 groups have no cgroup.kill: each process named
    // is killed.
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
    std::string group;
    // Named for this process and this moment: a process ID alone comes
    // again in another PID namespace (a release's root), where a group
    // left by a test that was killed may still stand.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::string name = "/tilebounce-test-" + std::to_string(getpid()) + "-" +
                             std::to_string(static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
    for (const std::string& parent : OwnGroupFolders()) {
      group = parent + name;
      if (mkdir(group.c_str(), 0755) == 0) break;
      group.clear();
    }
    if (group.empty()) return;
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

}  // namespace tb::testsupport
