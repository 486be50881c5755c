#pragma once
// One wait over any number of descriptors, until a deadline: every wait
// of the Linux backends and of tilebounce-idle is one (the display's
// connection, a bus, the requests to end, a pipe, each where it has them).
#include <poll.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "forms/clock.h"

namespace tb {

// Kept by a loop that waits often, it is made once: a wait allocates
// nothing, what a turn adds for itself included.
class WaitSet {
 public:
  // A deadline gone by: the wait only looks.
  static constexpr Nanos kNow = 0;

  // Waits on `fd` for `events` too; where it stands in the set, to ask
  // what came on it. A descriptor below 0 is never ready.
  std::size_t Add(int fd, short events = POLLIN);
  // Drops the descriptors from `from` on (what a turn of a wait added to
  // the caller's set for itself).
  void DropFrom(std::size_t from) { fds_.resize(from); }
  std::size_t Size() const { return fds_.size(); }
  // Waits until one of the descriptors has something or `deadline` comes
  // (a monotonic time; none: no limit).
  void Wait(std::optional<Nanos> deadline);
  // What came on the descriptor at `at` in the last wait; nothing where it
  // was interrupted (by a signal), which the caller looks again after.
  short Came(std::size_t at) const { return fds_[at].revents; }
  bool Interrupted() const { return interrupted_; }

 private:
  std::vector<pollfd> fds_;
  bool interrupted_ = false;
};

}  // namespace tb
