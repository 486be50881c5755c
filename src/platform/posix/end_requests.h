#pragma once
// What asks the saver from outside to end, as rules for giving way, on one
// descriptor that the event loop waits on beside the display's connection:
// a signal to end, and the session locking or the machine going to sleep.
#include "platform/posix/logind_lock_rule.h"
#include "platform/posix/signal_rule.h"
#include "platform/posix/unique_fd.h"

namespace tb {

class EndRequests {
 public:
  EndRequests();
  EndRequests(const EndRequests&) = delete;
  EndRequests& operator=(const EndRequests&) = delete;

  // Readable while something waits to be taken; -1 if nothing could be
  // watched.
  int Fd() const { return epoll_.get(); }
  // The signals alone, for a wait that must not take what the lock says.
  int SignalFd() const { return signals_.Fd(); }
  // The descriptor was readable, or a wait was interrupted: the rules
  // read what waits at their next verdict.
  void Woke() {
    signals_.Woke();
    lock_.Woke();
  }
  // The rules, for the backend's list: the lock's first, so that a lock
  // and a signal read together are told as the lock.
  LogindLockRule& Lock() { return lock_; }
  SignalRule& Signals() { return signals_; }

 private:
  SignalRule signals_;
  LogindLockRule lock_;
  UniqueFd epoll_;
};

}  // namespace tb
