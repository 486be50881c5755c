#include "platform/posix/end_requests.h"

#include <sys/epoll.h>
#include <unistd.h>

namespace tb {

namespace {

void Add(int epoll, int fd) {
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev);
}

}  // namespace

// A bus that went is taken out of the wait: its descriptor would be
// readable for ever.
EndRequests::EndRequests()
    : lock_([this](int fd) { epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr); }),
      epoll_(epoll_create1(EPOLL_CLOEXEC)) {
  if (epoll_.get() < 0) {
    // Signals alone, waited on directly.
    epoll_ = UniqueFd(dup(signals_.Fd()));
    return;
  }
  if (signals_.Fd() >= 0) Add(epoll_.get(), signals_.Fd());
  if (lock_.Fd() >= 0) Add(epoll_.get(), lock_.Fd());
}

}  // namespace tb
