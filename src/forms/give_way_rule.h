#pragma once
// A rule that ends the saver because something else takes the screen: a
// locker's grab or window, the keyboard taken by a lock, the session
// locking, a signal to end. A backend keeps its rules in one list (see
// Toolkit::AddGiveWayRule), tells each what it watches for as the window
// system and the session tell it, and has the list asked after every read
// (Toolkit::AskGiveWayRules). The first rule that answers with a reason
// ends the saver; the trace says which, and when.
#include <optional>
#include <tuple>

#include "forms/clock.h"

namespace tb {

struct GiveWay {
  const char* why = nullptr;  // nullptr: the saver runs on
  // When what the rule saw happened, on the toolkit's clock, where known.
  std::optional<Nanos> at = std::nullopt;
  explicit operator bool() const { return why != nullptr; }
};

class GiveWayRule {
 public:
  virtual ~GiveWayRule() = default;
  // Judged by all that was read so far, the last read having begun at
  // `read_from`: a rule that goes by time asks whether its time had come
  // by then, so that a word that waited unread meanwhile still counts.
  virtual GiveWay Verdict(Nanos read_from) = 0;
};

// A backend's rules, one of each kind, held together: a new rule is its
// file and its name in the backend's list.
template <class... Rules>
class GiveWayRules {
 public:
  template <class Rule>
  Rule& Get() {
    return std::get<Rule>(rules_);
  }
  // Calls `f` with each rule, in the list's order.
  template <class F>
  void Each(F&& f) {
    std::apply([&](auto&... rule) { (f(rule), ...); }, rules_);
  }

 private:
  std::tuple<Rules...> rules_;
};

}  // namespace tb
