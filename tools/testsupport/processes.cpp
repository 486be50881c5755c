/*
 * Starts child processes, waits for them by polling, and reads what /proc tells of others.
 * WaitUntil carries the waits, and WaitExit builds on it with a waitpid that does not block. A
 * Process's status_ is set once its child has been reaped; from then on the pid may belong to
 * another process, so neither Signal nor the destructor uses it.
 */
#include "processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "test_processes.h"

extern char** environ;

namespace tb::testsupport {

// Asks `done` before looking at the clock, so it is asked at least once even with a timeout of 0,
// which Running relies on.
bool WaitUntil(const std::function<bool()>& done, Ms timeout, std::chrono::microseconds every) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(every);
  }
  return true;
}

namespace {
// Follows the "=" of an entry that sets its name empty.
constexpr char kEmptyMark = '\x1f';
}  // namespace

std::string MakeTempDir(const std::string& prefix) {
  std::string path = prefix + "XXXXXX";
  if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // mkdtemp makes the folder for its owner alone (0700).
  chmod(path.c_str(), 0755);
  return path;
}

// The mark tells this entry from a plain "NAME="; the Process constructor strips it before the
// child sees it.
std::string EmptyVar(const std::string& name) { return name + "=" + kEmptyMark; }

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                 bool quiet, const std::string& stderr_file) {
  GuardTestProcesses();
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // Names are compared up to and including the "=", so "HOME=" does not replace "HOMEPAGE=".
    for (const auto& x : extra_env)
      if (entry.substr(0, entry.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
    if (!replaced) env.push_back(entry);
  }
  // "A=1" is passed on as it is, "A=" is dropped, and EmptyVar("A") arrives as "A=". Entries must
  // not be empty strings, since their last character is read.
  for (const auto& x : extra_env) {
    if (x.back() == kEmptyMark) env.push_back(x.substr(0, x.size() - 1));
    else if (x.back() != '=') env.push_back(x);  // "NAME=" alone removes NAME
  }
  // These arrays only point into `argv` and `env`, which must stay unchanged until the spawn is
  // done.
  std::vector<char*> cargv, cenv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  for (const auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A quiet child, or one with a log, has its standard output there too:
  // what it starts in turn must not hold the test's output open.
  if (quiet)
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  else if (!stderr_file.empty())
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Actions run in the order they were added, so output copies an error stream that is already
  // redirected.
  if (quiet || !stderr_file.empty()) posix_spawn_file_actions_adddup2(&actions, 2, 1);
  // The child starts with the signals unblocked and at their defaults.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // The mask set above takes effect only with this flag.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  const int rc = posix_spawnp(&pid_, cargv[0], &actions, &attr, cargv.data(), cenv.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number. Throwing here means the destructor does not run, so
  // kill never gets the pid of -1, which would signal every process it may.
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
}

Process::~Process() {
  if (!status_) {
    kill(pid_, SIGKILL);
    int st = 0;
    // Waits for the killed child so that no zombie is left.
    waitpid(pid_, &st, 0);
  }
}

std::optional<int> Process::WaitExit(Ms timeout) {
  WaitUntil(
      [this] {
        if (status_) return true;
        int st = 0;
        // waitpid gives 0 while the child runs. An exit with code 3 is kept as 3, an end by
        // SIGKILL (9) as 137; later calls return the kept value, as a child can be reaped only
        // once.
        if (waitpid(pid_, &st, WNOHANG) == pid_)
          status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_.has_value();
      },
      timeout);
  return status_;
}

bool Process::Running() { return !WaitExit(0ms).has_value(); }

void Process::Signal(int sig) {
  if (!status_) kill(pid_, sig);
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadProcFile("/proc/" + pid + "/stat");
    const char* text = stat.c_str();
    // "pid (comm) state ppid ...": the name may hold blanks and brackets.
    const char* open_paren = std::strchr(text, '(');
    // Taking the first "(" and the last ")" reads "12 (a) b) S 1" as the name "a) b", state S and
    // parent 1. The kernel cuts the names of programs to 15 characters, so a longer `name` finds
    // none of them.
    const char* close_paren = std::strrchr(text, ')');
    if (open_paren == nullptr || close_paren == nullptr || close_paren < open_paren) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(close_paren + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid == parent && state != 'Z' && std::string(open_paren + 1, close_paren) == name)
      found.push_back(std::stoi(pid));
  }
  return found;
}

}  // namespace tb::testsupport
