/*
 * Reads the signal descriptor once at first and then once per Woke, until a signal's verdict is
 * kept for good.
 */
#include "platform/posix/signal_rule.h"

#include "platform/posix/process_support.h"

namespace tb {

SignalRule::SignalRule() : fd_(OpenSignalFd()) {}

GiveWay SignalRule::Verdict(Nanos read_from) {
  if (due_ && !came_ && fd_.get() >= 0 && TakeSignals(fd_.get()))
    came_ = {"a signal to end (SIGTERM, SIGINT or SIGHUP)", read_from};
  due_ = false;
  return came_;
}

}  // namespace tb
