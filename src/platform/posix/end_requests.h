#pragma once
// What asks the saver from outside to end, on one descriptor that the
// event loop waits on beside the display's connection: SIGTERM, SIGINT and
// SIGHUP, and the session locking or the machine going to sleep (logind).
#include <memory>

#include "platform/posix/session_lock.h"
#include "platform/posix/unique_fd.h"

namespace tb {

class EndRequests {
 public:
  EndRequests();
  ~EndRequests();
  EndRequests(const EndRequests&) = delete;
  EndRequests& operator=(const EndRequests&) = delete;

  // Readable while something waits to be taken; -1 if nothing could be
  // watched.
  int Fd() const { return epoll_.get(); }
  // The signals alone, for a wait that must not take what the lock says.
  int SignalFd() const { return signals_.get(); }
  // Reads what waits without blocking; why the saver is to end, or
  // nullptr (from the first call on, if the session was locked when it
  // started: a saver shows nothing over a lock).
  const char* Take();

 private:
  UniqueFd signals_;
  std::unique_ptr<SessionLock> lock_;
  UniqueFd epoll_;
};

}  // namespace tb
