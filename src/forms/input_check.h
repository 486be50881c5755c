#pragma once
// How often a toolkit looks for input while a tick runs. Looking costs a
// trip to the system (under Wine, to its server), and a tick yields 48
// times within microseconds; so the input sources are looked at no more
// than once per kInterval, unless the last wait woke because one of them
// was ready. Input thus waits at most that long, far less than a frame.
#include "forms/clock.h"

namespace tb {

class InputCheckLimit {
 public:
  static constexpr Nanos kInterval = kMillisecond / 2;

  // True, and counted as a look, when the sources are due to be looked at.
  bool Due(Nanos now) {
    if (!woke_ && now - last_ < kInterval) return false;
    woke_ = false;
    last_ = now;
    return true;
  }
  // A wait ended at `now`: woken for input (`woke`), the next look comes at
  // once; woken by the deadline, the sources were just seen quiet.
  void Waited(Nanos now, bool woke) {
    last_ = now;
    woke_ = woke;
  }

 private:
  Nanos last_ = 0;
  bool woke_ = false;
};

}  // namespace tb
