#pragma once
// The keyboard left a cover of ours: a lock screen (the compositor's own,
// or a locker's) may have taken the seat. It may only be moving to
// another of our covers (one per output, as a click moves it), at once or
// after a busy compositor's delay; so it is taken as gone once none of
// ours has had it back for half a second (a compositor shows its own lock
// above us meanwhile). Handed back at once to the cover it left, it was
// taken by an input inhibitor (wlroots' locker protocol up to sway 1.7),
// which keeps every key from us while the compositor still says we have
// the keyboard, and shows the locker beneath us; unless an output went or
// came meanwhile, as the compositor may hand the keyboard about as it
// rearranges the seat (sway 1.10 does, to the cover that had it).
#include <optional>

#include "forms/give_way_rule.h"

struct wl_surface;

namespace tb::wl {

class KeyboardAwayRule : public GiveWayRule {
 public:
  void Left(wl_surface* surface, Nanos now) {
    left_ = surface;
    if (!gone_since_) gone_since_ = now;
  }
  // `settling`: the covers' asking for the keyboard is not answered yet
  // (the compositor may move it about meanwhile).
  void Entered(wl_surface* surface, Nanos now, bool settling) {
    if (!settling && gone_since_ && surface == left_ && now - *gone_since_ < kBack && !handed_back_) handed_back_ = now;
    gone_since_.reset();
  }
  // An output went or came (its cover with it).
  void OutputsChanged(Nanos now) { outputs_changed_at_ = now; }
  // The seat has no keyboard any more (unplugged, or the seat went): it
  // left our covers for nobody.
  void NoKeyboard() { gone_since_.reset(); }
  GiveWay Verdict(Nanos read_from) override {
    // A hand-back is judged once any change of the outputs that came
    // with it has been read too.
    if (handed_back_ && !taken_) {
      const bool outputs_changed = outputs_changed_at_ && *outputs_changed_at_ > *handed_back_ - kBack &&
                                   *outputs_changed_at_ < *handed_back_ + kBack;
      if (outputs_changed)
        handed_back_.reset();
      else if (read_from - *handed_back_ >= kBack)
        taken_ = handed_back_;
    }
    if (taken_) return {"the keyboard left a cover and came back at once (a lock took it and handed it back)", taken_};
    if (gone_since_ && read_from - *gone_since_ >= kAway)
      return {"the keyboard left the covers for half a second (a lock or another program took it)",
              *gone_since_ + kAway};
    return {};
  }

 private:
  static constexpr Nanos kAway = 500 * kMillisecond;
  static constexpr Nanos kBack = 50 * kMillisecond;  // "at once"
  std::optional<Nanos> gone_since_;  // since when no cover of ours has had it, after one had it
  wl_surface* left_ = nullptr;       // the cover it left last
  std::optional<Nanos> handed_back_;  // when it came back at once, not yet judged
  std::optional<Nanos> taken_;        // when a locker handed it back
  std::optional<Nanos> outputs_changed_at_;
};

}  // namespace tb::wl
