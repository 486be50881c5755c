#include "forms/timer.h"

#include <algorithm>


namespace tb {

Timer::Timer(TimerHost& toolkit, int interval_ms, bool enabled, std::function<void()> on_tick)
    : toolkit_(toolkit), interval_ms_(interval_ms), on_tick_(std::move(on_tick)) {
  toolkit_.AddTimer(*this);
  SetEnabled(enabled);
}

Timer::~Timer() { toolkit_.RemoveTimer(*this); }

Nanos Timer::Period() const {
  return std::max<Nanos>(Nanos{interval_ms_} * kMillisecond, kShortestPeriod);
}

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  if (enabled) deadline_ = toolkit_.Now() + Period();
  enabled_ = enabled;
}

void Timer::Fire() {
  {
    struct Running {
      bool& flag;
      explicit Running(bool& f) : flag(f) { flag = true; }
      ~Running() { flag = false; }
    } running(running_);
    on_tick_();
  }
  // The next deadline is the next point of the grid that is still ahead
  // once the handler is done: frames missed while it ran are skipped.
  const Nanos now = toolkit_.Now();
  const Nanos period = Period();
  deadline_ += period;
  if (deadline_ <= now) deadline_ += ((now - deadline_) / period + 1) * period;
}

}  // namespace tb
