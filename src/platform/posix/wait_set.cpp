/*
 * Runs one ppoll over the descriptors added; when it fails, every result is cleared, so Came never
 * reports what an earlier wait found.
 */
#include "platform/posix/wait_set.h"

#include "platform/posix/process_support.h"

namespace tb {

std::size_t WaitSet::Add(int fd, short events) {
  fds_.push_back({fd, events, 0});
  return fds_.size() - 1;
}

void WaitSet::Wait(std::optional<Nanos> deadline) {
  for (pollfd& fd : fds_) fd.revents = 0;
  timespec left{};
  interrupted_ = ppoll(fds_.data(), fds_.size(), TimeLeft(deadline, MonotonicNow(), left), nullptr) < 0;
  if (interrupted_)
    for (pollfd& fd : fds_) fd.revents = 0;
}

}  // namespace tb
