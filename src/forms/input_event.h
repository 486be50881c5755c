#pragma once
// Input as every backend hands it to the toolkit, whatever the window
// system: the forms toolkit's own values, so that the form's handlers get
// the same numbers for the same key or button on X11, Wayland, Windows
// and the in-memory toolkit.
#include <cstdint>
#include <optional>

#include "forms/clock.h"

namespace tb {

struct InputEvent {
  enum class Kind { Key, Button, Move, Close } kind;
  // Key: the key's Windows virtual-key code (the forms toolkit's KeyCode):
  // 'A' to 'Z' and '0' to '9' for letters and digits, kVkShift,
  // kVkControl and kVkMenu (Alt) for either modifier of its kind, and so
  // on. On Linux it is the code of what the key gives unshifted in the
  // keyboard's first layout; 0 for a key that has none.
  // Button: one of the button values below. Move: 0.
  std::int16_t code = 0;
  // The modifier keys held: a sum of the shift values below.
  std::int16_t shift = 0;
  // Button and Move: the pointer, in the screen's pixels (as pictures count
  // them) from the form's top-left; the toolkit hands it to the form in
  // twips.
  float x = 0;
  float y = 0;
  // When the hand made it, on the toolkit's clock (Toolkit::Now), as the
  // system stamped it; nullopt where the system's stamp cannot be read on
  // that clock. Input made before the form was enabled is dropped however
  // late the system hands it over.
  std::optional<Nanos> time = std::nullopt;
  // Close: why the saver gives way (the rule that ended it), for the trace.
  const char* reason = nullptr;
};

// The close that a rule of the backend's asks for, saying why (and when
// what it saw happened, where known).
inline InputEvent CloseFor(const char* why, std::optional<Nanos> at = std::nullopt) {
  InputEvent close{InputEvent::Kind::Close};
  close.reason = why;
  close.time = at;
  return close;
}

// Buttons, as the forms toolkit numbers them. A side button, the wheel
// (turned or tilted) and any other button are kOtherButton.
inline constexpr std::int16_t kLeftButton = 1;
inline constexpr std::int16_t kRightButton = 2;
inline constexpr std::int16_t kMiddleButton = 4;
inline constexpr std::int16_t kOtherButton = 8;

// Modifier keys held.
inline constexpr std::int16_t kShiftMask = 1;
inline constexpr std::int16_t kCtrlMask = 2;
inline constexpr std::int16_t kAltMask = 4;

// A few virtual-key codes the backends name.
inline constexpr std::int16_t kVkShift = 0x10;
inline constexpr std::int16_t kVkControl = 0x11;
inline constexpr std::int16_t kVkMenu = 0x12;

}  // namespace tb
