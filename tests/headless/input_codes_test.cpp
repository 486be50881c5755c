// The Linux window systems' input numbers turned into the toolkit's: the
// same key, button or modifier gives the same value on X11 and Wayland as
// Windows gives for it.
#include "platform/posix/input_codes.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "platform/input_event.h"

namespace tb {
namespace {

TEST(InputCodes, KeysAreTheirVirtualKeyCodes) {
  struct Case {
    std::uint32_t evdev;
    std::int16_t vk;
  };
  for (const Case& c : {Case{KEY_A, 'A'}, Case{KEY_Z, 'Z'}, Case{KEY_0, '0'}, Case{KEY_9, '9'},
                        Case{KEY_SPACE, 0x20}, Case{KEY_ENTER, 0x0D}, Case{KEY_ESC, 0x1B},
                        Case{KEY_LEFTSHIFT, kVkShift}, Case{KEY_RIGHTSHIFT, kVkShift},
                        Case{KEY_LEFTCTRL, kVkControl}, Case{KEY_RIGHTALT, kVkMenu}, Case{KEY_F1, 0x70},
                        Case{KEY_F12, 0x7B}, Case{KEY_LEFT, 0x25}, Case{KEY_KP0, 0x60},
                        Case{KEY_LEFTMETA, 0x5B}, Case{KEY_MUTE, 0}, Case{100000, 0}})
    EXPECT_EQ(VirtualKeyFromEvdev(c.evdev), c.vk) << "kernel key " << c.evdev;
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
