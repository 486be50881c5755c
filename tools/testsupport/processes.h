#pragma once
// What every test of a whole program needs, whatever the display: waiting
// for a state, scratch folders, child processes and their environment,
// and what /proc tells of them.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tb::testsupport {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// Polls `done`, every `every`, until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& done, Ms timeout,
               std::chrono::microseconds every = 5ms);

// A new folder whose path begins with `prefix` (say "/tmp/name-"), that an
// unprivileged user may enter.
std::string MakeTempDir(const std::string& prefix);

// An entry for a Process's environment that sets NAME to the empty
// string ("NAME=" alone removes NAME).
std::string EmptyVar(const std::string& name);

// A child process, killed when it goes out of scope.
class Process {
 public:
  // `extra_env` replaces or adds "NAME=value" entries; "NAME=" removes
  // NAME, EmptyVar(NAME) sets it empty. `quiet`: the child's standard
  // output and error go to /dev/null; else to `stderr_file` when one is
  // named.
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
          bool quiet = false, const std::string& stderr_file = "");
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  pid_t Pid() const { return pid_; }
  // The exit status once the process has ended within `timeout`: the exit
  // code, or 128 + signal number.
  std::optional<int> WaitExit(Ms timeout);
  bool Running();
  void Signal(int sig);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The lines of a text file (none if it cannot be read).
std::vector<std::string> ReadLines(const std::string& path);

// The living (not zombie) children of `parent` whose name (as /proc gives
// it, the program's or the forking thread's) is `name` ("tilebounce").
// Processes that end while they are looked at are left out.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name);

}  // namespace tb::testsupport
