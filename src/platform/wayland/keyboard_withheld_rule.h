#pragma once
// Seen, the covers asked for the keyboard, and the seat has one, but none
// of them had it a second after: a locker holds it (wlroots' input
// inhibitor up to sway 1.7, beneath which the saver would run on), and the
// saver gives way.
#include <optional>

#include "forms/give_way_rule.h"

namespace tb::wl {

class KeyboardWithheldRule : public GiveWayRule {
 public:
  // The covers asked for the keyboard (the first time counts).
  void Asked(Nanos now) {
    if (!asked_at_) asked_at_ = now;
  }
  // The seat has a keyboard now, or has none any more. One plugged in
  // after the covers asked is owed to them from then.
  void Plugged(Nanos now) {
    present_ = true;
    if (asked_at_) asked_at_ = now;
  }
  void Unplugged() { present_ = false; }
  // A cover had the keyboard.
  void Had() { had_ = true; }
  GiveWay Verdict(Nanos read_from) override {
    if (!present_ || had_ || !asked_at_ || read_from - *asked_at_ < kWithheld) return {};
    return {"the keyboard was withheld from the covers a second (a locker's input inhibitor)",
            *asked_at_ + kWithheld};
  }

 private:
  static constexpr Nanos kWithheld = 1000 * kMillisecond;
  std::optional<Nanos> asked_at_;
  bool present_ = false, had_ = false;
};

}  // namespace tb::wl
