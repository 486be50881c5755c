/*
 * The environment is read once, at construction, so a later change to it goes unnoticed. Ended
 * builds its sentence from the input's kind and times, then passes it to Say, which writes it.
 */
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

void Trace::Ended(const InputEvent& by, std::optional<Nanos> armed_at) const {
  // Say tests the flag too; leaving here spares building the strings when tracing is off.
  if (!on_) return;
  const auto since_armed = [&](const char* verb) {
    if (!by.time) return std::string(", of no readable time");
    if (!armed_at) return ", " + std::string(verb) + " before the saver armed";
    // The division cuts toward zero, so an input half a millisecond before arming gives 0 and
    // reads as "0 ms after".
    const Nanos ms = (*by.time - *armed_at) / kMillisecond;
    // The sign picks the wording: -250 becomes "250 ms before".
    return ms >= 0 ? ", " + std::string(verb) + " " + std::to_string(ms) + " ms after the saver armed"
                   : ", " + std::string(verb) + " " + std::to_string(-ms) + " ms before the saver armed";
  };
  std::string what;
  switch (by.kind) {
    case InputEvent::Kind::Close:
      // A close the window system asked for has no time of its own.
      Say(std::string("ended: ") + (by.reason != nullptr ? by.reason : "the window system closed the form") +
          (by.time ? since_armed("seen") : ""));
      // Returns here because the closing line below says "made", for inputs only.
      return;
    case InputEvent::Kind::Key: what = "a key (code " + std::to_string(by.code) + ")"; break;
    case InputEvent::Kind::Button: what = "a mouse button (" + std::to_string(by.code) + ")"; break;
    case InputEvent::Kind::Move:
      what = "a pointer move to (" + std::to_string(static_cast<int>(by.x)) + ", " +
             std::to_string(static_cast<int>(by.y)) + ") px";
      break;
  }
  Say("ended by " + what + since_armed("made"));
}

}  // namespace tb
