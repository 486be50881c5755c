#pragma once
// The decision trace: one line on standard error for each choice the
// saver makes of its own (the kind of cover, the screen's source) and for
// what ended it (the rule that gave way, or the input), when the
// environment's TILEBOUNCE_TRACE is set to anything but "". Off, it
// writes nothing and costs a test of one flag.
#include <optional>
#include <string>

#include "forms/input_event.h"

namespace tb {

class Trace {
 public:
  Trace();  // reads the environment
  bool On() const { return on_; }
  void Say(const std::string& line) const;
  // What ended the saver: a rule's close, or the input that did, with the
  // time it was made after the saver armed (`armed_at`; none: not armed).
  void Ended(const InputEvent& by, std::optional<Nanos> armed_at) const;

 private:
  bool on_;
};

}  // namespace tb
