// The Linux window systems' input numbers turned into the toolkit's: the
// same key, button or modifier gives the same value on X11 and Wayland as
// Windows gives for it.
#include "platform/posix/input_codes.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "forms/input_event.h"

namespace tb {
namespace {

TEST(InputCodes, KeysAreTheirVirtualKeyCodes) {
  struct Case {
    std::uint32_t keysym;
    std::int16_t vk;
  };
  for (const Case& c : {Case{XK_a, 'A'}, Case{XK_z, 'Z'}, Case{XK_Q, 'Q'}, Case{XK_0, '0'}, Case{XK_9, '9'},
                        Case{XK_space, 0x20}, Case{XK_Return, 0x0D}, Case{XK_Escape, 0x1B},
                        Case{XK_Shift_L, kVkShift}, Case{XK_Shift_R, kVkShift}, Case{XK_Control_L, kVkControl},
                        Case{XK_Alt_R, kVkMenu}, Case{XK_ISO_Level3_Shift, kVkMenu}, Case{XK_F1, 0x70},
                        Case{XK_F12, 0x7B}, Case{XK_Left, 0x25}, Case{XK_KP_0, 0x60}, Case{XK_KP_Home, 0x24},
                        Case{XK_Super_L, 0x5B}, Case{XK_minus, 0xBD}, Case{XK_udiaeresis, 0},
                        Case{XK_VoidSymbol, 0}, Case{0, 0}})
    EXPECT_EQ(VirtualKeyFromKeysym(c.keysym), c.vk) << "keysym " << c.keysym;
}

// A modifier key pressed counts itself held, as on Windows; other keys
// carry the modifiers held.
TEST(InputCodes, AModifierKeyCountsItselfHeld) {
  EXPECT_EQ(KeyFromKeysym(XK_Shift_L, 0).shift, kShiftMask);
  EXPECT_EQ(KeyFromKeysym(XK_Control_R, 1).shift, kShiftMask | kCtrlMask);
  EXPECT_EQ(KeyFromKeysym(XK_Alt_L, 0).shift, kAltMask);
  EXPECT_EQ(KeyFromKeysym(XK_a, 0).shift, 0);
  EXPECT_EQ(KeyFromKeysym(XK_a, 1).code, 'A');
  EXPECT_EQ(KeyFromKeysym(XK_a, 1).shift, kShiftMask);
}

TEST(InputCodes, ButtonsAreTheFormsButtonsOnBothSystems) {
  EXPECT_EQ(ButtonFromX(1), kLeftButton);
  EXPECT_EQ(ButtonFromX(2), kMiddleButton);
  EXPECT_EQ(ButtonFromX(3), kRightButton);
  for (unsigned wheel_or_side : {4U, 5U, 6U, 7U, 8U, 9U}) EXPECT_EQ(ButtonFromX(wheel_or_side), kOtherButton);
  EXPECT_EQ(ButtonFromEvdev(BTN_LEFT), kLeftButton);
  EXPECT_EQ(ButtonFromEvdev(BTN_MIDDLE), kMiddleButton);
  EXPECT_EQ(ButtonFromEvdev(BTN_RIGHT), kRightButton);
  EXPECT_EQ(ButtonFromEvdev(BTN_SIDE), kOtherButton);
}

// Caps Lock (and the other locks) count as no modifier.
TEST(InputCodes, ModifiersAreShiftCtrlAlt) {
  EXPECT_EQ(ShiftFromModifiers(0), 0);
  EXPECT_EQ(ShiftFromModifiers(1), kShiftMask);
  EXPECT_EQ(ShiftFromModifiers(2), 0);
  EXPECT_EQ(ShiftFromModifiers(4), kCtrlMask);
  EXPECT_EQ(ShiftFromModifiers(8), kAltMask);
  EXPECT_EQ(ShiftFromModifiers(1 | 2 | 4 | 8 | 16), kShiftMask | kCtrlMask | kAltMask);
}

}  // namespace
}  // namespace tb
