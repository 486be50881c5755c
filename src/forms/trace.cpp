#include "forms/trace.h"

#include <cstdio>
#include <cstdlib>

namespace tb {

Trace::Trace() {
  const char* asked = std::getenv("TILEBOUNCE_TRACE");
  on_ = asked != nullptr && *asked != '\0';
}

void Trace::Say(const std::string& line) const {
  if (on_) std::fprintf(stderr, "tilebounce: trace: %s\n", line.c_str());
}

void Trace::Ended(const InputEvent& by, Nanos armed_at) const {
  if (!on_) return;
  std::string what;
  switch (by.kind) {
    case InputEvent::Kind::Close:
      Say(std::string("ended: ") + (by.reason != nullptr ? by.reason : "the window system closed the form"));
      return;
    case InputEvent::Kind::Key: what = "a key (code " + std::to_string(by.code) + ")"; break;
    case InputEvent::Kind::Button: what = "a mouse button (" + std::to_string(by.code) + ")"; break;
    case InputEvent::Kind::Move:
      what = "a pointer move to (" + std::to_string(static_cast<int>(by.x)) + ", " +
             std::to_string(static_cast<int>(by.y)) + ") px";
      break;
  }
  if (by.time)
    what += ", made " + std::to_string((*by.time - armed_at) / kMillisecond) + " ms after the saver armed";
  else
    what += ", of no readable time";
  Say("ended by " + what);
}

}  // namespace tb
