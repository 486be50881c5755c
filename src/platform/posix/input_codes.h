#pragma once
// The Linux window systems' input numbers, turned into the toolkit's (see
// input_event.h): written once for X11 and Wayland.
#include <cstdint>

namespace tb {

// The modifier keys held, from a core modifier mask (X11's event state,
// or the depressed modifiers of Wayland's standard keymaps: Shift 1,
// Lock 2, Control 4, Mod1 = Alt 8).
std::int16_t ShiftFromModifiers(std::uint32_t mask);
// A button from its kernel code (BTN_LEFT, ...), as Wayland reports it.
std::int16_t ButtonFromEvdev(std::uint32_t code);
// A button from the X server's number (1 left, 2 middle, 3 right, 4 to 7
// the wheel, 8 on the side buttons).
std::int16_t ButtonFromX(unsigned number);
// A key's virtual-key code from the keysym its key gives unshifted (the
// X server's and xkbcommon's numbering, the same): letters, digits,
// modifiers, function, editing, keypad and the US punctuation keys; 0 for
// any other.
std::int16_t VirtualKeyFromKeysym(std::uint32_t keysym);
// A key pressed, as the toolkit hands it on: a modifier key counts itself
// held, as Windows reports it (the window systems report the modifiers
// as they were before the key).
struct KeyDown {
  std::int16_t code, shift;
};
KeyDown KeyFromKeysym(std::uint32_t keysym, std::uint32_t modifiers);

}  // namespace tb
