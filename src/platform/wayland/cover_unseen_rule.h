#pragma once
// No cover was drawn within a second of the first one's frame: the
// compositor shows something else over all of them, its lock screen (a
// compositor that shows only its lock draws none of ours), and the saver
// gives way. Each cover's first frame asks to be told when it is drawn;
// one told is enough.
#include <optional>

#include "forms/give_way_rule.h"

namespace tb::wl {

class CoverUnseenRule : public GiveWayRule {
 public:
  // A cover's first frame was sent, asking to be told.
  void FirstFrameSent(Nanos now) {
    if (!first_sent_at_) first_sent_at_ = now;
  }
  void Drawn() { seen_ = true; }
  bool Seen() const { return seen_; }
  GiveWay Verdict(Nanos read_from) override {
    if (seen_ || !first_sent_at_ || read_from - *first_sent_at_ < kUnseen) return {};
    return {"no cover was drawn within a second (the compositor shows a lock)", *first_sent_at_ + kUnseen};
  }

 private:
  static constexpr Nanos kUnseen = 1000 * kMillisecond;
  std::optional<Nanos> first_sent_at_;
  bool seen_ = false;
};

}  // namespace tb::wl
