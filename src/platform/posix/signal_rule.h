#pragma once
// A signal to end: SIGTERM, SIGINT or SIGHUP, blocked for the process and
// taken on a descriptor of its own (the saver's loop waits on it beside the
// display's connection), so that it ends the saver as a close does, with
// the window removed and the cursor back.
#include "forms/give_way_rule.h"
#include "platform/posix/unique_fd.h"

namespace tb {

class SignalRule : public GiveWayRule {
 public:
  SignalRule();
  // The descriptor to wait on; -1 if the signals could not be watched.
  int Fd() const { return fd_.get(); }
  // Its descriptor was readable, or a wait was interrupted: the next
  // verdict reads it (and only then, so that asking costs nothing).
  void Woke() { due_ = true; }
  GiveWay Verdict(Nanos read_from) override;

 private:
  UniqueFd fd_;
  bool due_ = true;  // so that a signal before the form showed counts
  GiveWay came_;
};

}  // namespace tb
