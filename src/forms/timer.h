#pragma once
#include <functional>

#include "forms/clock.h"

namespace tb {

class Timer;

// What a timer needs of the toolkit that runs it: its clock, and its list
// of timers (the toolkit is one).
class TimerHost {
 public:
  virtual Nanos Now() = 0;
  virtual void AddTimer(Timer& timer) = 0;
  virtual void RemoveTimer(Timer& timer) = 0;

 protected:
  ~TimerHost() = default;
};

// A toolkit timer: an interval in milliseconds, an enabled flag and a tick
// handler. Deadlines are absolute: after a tick the next deadline is the
// following point on the timer's own grid, so ticks do not drift, and a tick
// that ran late is not followed by a burst of catch-up ticks.
class Timer {
 public:
  // The shortest period the toolkit delivers: one frame at 60 Hz.
  static constexpr Nanos kShortestPeriod = kSecond / 60;

  Timer(TimerHost& toolkit, int interval_ms, bool enabled, std::function<void()> on_tick);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  bool Enabled() const { return enabled_; }
  // Enabling a stopped timer starts a new interval from now; enabling a
  // running one changes nothing, as with the forms toolkit's timers.
  void SetEnabled(bool enabled);

  Nanos Period() const;
  // True when the tick is due at `now` and the handler is not already running.
  bool Due(Nanos now) const { return enabled_ && !running_ && now >= deadline_; }
  Nanos Deadline() const { return deadline_; }
  // True while the tick handler runs.
  bool Running() const { return running_; }
  // Runs the tick handler once and moves the deadline on.
  void Fire();

 private:
  TimerHost& toolkit_;
  int interval_ms_;
  bool enabled_ = false;
  bool running_ = false;
  Nanos deadline_ = 0;
  std::function<void()> on_tick_;
};

}  // namespace tb
