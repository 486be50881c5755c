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
// A key's virtual-key code from its kernel code (KEY_A, ...): the X
// server's key code less 8, or Wayland's key.
std::int16_t VirtualKeyFromEvdev(std::uint32_t code);

}  // namespace tb
