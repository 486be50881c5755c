/*
 * A thread lists the pipes of one process over and over, and keeps for each the time just before
 * the latest look that found it. Asking for the result ends the thread, lists the pipes once more
 * and takes the latest time among those now gone. Joining the thread first is what lets the map be
 * read without a lock.
 */
#include "pipe_sightings.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>

namespace tb::testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The pipes `pid` holds now, by inode ("pipe:[123]" as /proc links them).
std::set<std::string> PipesHeld(pid_t pid) {
  // Descriptors that share a pipe give one entry, so it counts as closed only once the last of
  // them is. If the folder cannot be opened the set is empty, and all pipes seen count as closed.
  std::set<std::string> held;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code link_ec;
    const std::string target = std::filesystem::read_symlink(entry.path(), link_ec).string();
    if (!link_ec && target.starts_with("pipe:")) held.insert(target);
  }
  return held;
}

}  // namespace

class PipeSightings::Look {
 public:
  explicit Look(pid_t pid) : pid_(pid), thread_([this] { Run(); }) {}
  ~Look() { Stop(); }

  // May be called twice, as happens when the destructor follows LastSeenOfClosed: the second call
  // finds nothing to join.
  void Stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }

  std::optional<Clock::time_point> LastSeenOfClosed() {
    Stop();
    const std::set<std::string> still = PipesHeld(pid_);
    std::optional<Clock::time_point> last;
    for (const auto& [pipe, seen] : seen_)
      if (!still.contains(pipe) && (!last || seen > *last)) last = seen;
    return last;
  }

 private:
  void Run() {
    while (!done_) {
      // Taken before the look: a pipe seen was open at some moment after it.
      const auto before = Clock::now();
      for (const std::string& pipe : PipesHeld(pid_)) seen_[pipe] = before;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  pid_t pid_;
  std::atomic<bool> done_{false};
  std::map<std::string, Clock::time_point> seen_;  // the look's own until it stops
  // Declared last because members are made in this order, and Run uses the others as soon as the
  // thread starts.
  std::thread thread_;
};

PipeSightings::PipeSightings(pid_t pid) : look_(std::make_unique<Look>(pid)) {}
PipeSightings::~PipeSightings() = default;

std::optional<std::chrono::steady_clock::time_point> PipeSightings::LastSeenOfClosed() {
  return look_->LastSeenOfClosed();
}

}  // namespace tb::testsupport
