#include "platform/posix/end_requests.h"

#include <sys/epoll.h>

#include "platform/posix/process_support.h"

namespace tb {

namespace {

void Add(int epoll, int fd) {
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev);
}

}  // namespace

EndRequests::EndRequests()
    : signals_(OpenSignalFd()), lock_(SessionLock::Watch()), epoll_(epoll_create1(EPOLL_CLOEXEC)) {
  if (epoll_.get() < 0) {
    // Signals alone, waited on directly.
    epoll_ = UniqueFd(dup(signals_.get()));
    return;
  }
  if (signals_.get() >= 0) Add(epoll_.get(), signals_.get());
  if (lock_) Add(epoll_.get(), lock_->Fd());
}

EndRequests::~EndRequests() = default;

const char* EndRequests::Take() {
  const char* why = signals_.get() >= 0 && TakeSignals(signals_.get()) ? "a signal to end (SIGTERM, SIGINT or SIGHUP)"
                                                                        : nullptr;
  if (lock_) {
    if (lock_->Locking()) why = "logind: the session locks, or the machine goes to sleep";
    if (lock_->Lost()) {
      epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, lock_->Fd(), nullptr);
      lock_.reset();
    }
  }
  return why;
}

}  // namespace tb
