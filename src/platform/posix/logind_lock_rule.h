#pragma once
// The session locking, or the machine about to sleep, as logind tells it
// (see SessionLock); a session locked already as the saver starts counts
// too: a saver shows nothing over a lock.
#include <functional>
#include <memory>

#include "forms/give_way_rule.h"
#include "platform/posix/session_lock.h"

namespace tb {

class LogindLockRule : public GiveWayRule {
 public:
  // `on_lost` hears the descriptor of a bus that went, before it closes.
  explicit LogindLockRule(std::function<void(int fd)> on_lost)
      : lock_(SessionLock::Watch()), on_lost_(std::move(on_lost)) {}
  // The descriptor to wait on; -1 where no logind is watched.
  int Fd() const { return lock_ ? lock_->Fd() : -1; }
  // Its descriptor was readable, or a wait was interrupted: the next
  // verdict reads what logind said.
  void Woke() { due_ = true; }

  GiveWay Verdict(Nanos read_from) override {
    if (!due_ || came_ || !lock_) return came_;
    due_ = false;
    if (lock_->Locking()) came_ = {"logind: the session locks, or the machine goes to sleep", read_from};
    if (lock_->Lost()) {
      on_lost_(lock_->Fd());
      lock_.reset();
    }
    return came_;
  }

 private:
  std::unique_ptr<SessionLock> lock_;
  std::function<void(int fd)> on_lost_;
  bool due_ = true;  // so that a session locked already counts at once
  GiveWay came_;
};

}  // namespace tb
