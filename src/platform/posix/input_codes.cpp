/*
 * Translates Linux key, button and modifier numbers into the toolkit's codes. KeyFromKeysym joins
 * the two halves of a key press: VirtualKeyFromKeysym tries the ranges that map by an offset, then
 * the kKeys table, while ShiftFromModifiers picks the held modifiers out of the mask. An unlisted
 * key gives 0, but an unlisted button still counts as kOtherButton.
 */
#include "platform/posix/input_codes.h"

#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <utility>

#include "forms/input_event.h"

namespace tb {

std::int16_t ShiftFromModifiers(std::uint32_t mask) {
  // Bits other than 1, 4 and 8 are dropped, so Caps Lock (2) leaves no trace: a mask of 7 gives
  // Shift and Ctrl.
  return static_cast<std::int16_t>(((mask & 1U) != 0 ? kShiftMask : 0) | ((mask & 4U) != 0 ? kCtrlMask : 0) |
                                   ((mask & 8U) != 0 ? kAltMask : 0));
}

std::int16_t ButtonFromEvdev(std::uint32_t code) {
  switch (code) {
    case BTN_LEFT: return kLeftButton;
    case BTN_RIGHT: return kRightButton;
    case BTN_MIDDLE: return kMiddleButton;
    default: return kOtherButton;
  }
}

std::int16_t ButtonFromX(unsigned number) {
  // X numbers the middle button before the right one, the reverse of the kernel's order. Wheel
  // numbers 4 to 7 come out as kOtherButton, so a caller that doesn't count the wheel as a button
  // must sort them out first.
  switch (number) {
    case 1: return kLeftButton;
    case 2: return kMiddleButton;
    case 3: return kRightButton;
    default: return kOtherButton;
  }
}

namespace {

// Keysyms whose virtual-key code is not their own value, and the codes.
constexpr std::pair<std::uint32_t, std::uint8_t> kKeys[] = {
    {XK_BackSpace, 0x08},  {XK_Tab, 0x09},         {XK_ISO_Left_Tab, 0x09}, {XK_Return, 0x0D},
    {XK_Pause, 0x13},      {XK_Scroll_Lock, 0x91}, {XK_Escape, 0x1B},       {XK_Delete, 0x2E},
    {XK_Home, 0x24},       {XK_Left, 0x25},        {XK_Up, 0x26},           {XK_Right, 0x27},
    {XK_Down, 0x28},       {XK_Prior, 0x21},       {XK_Next, 0x22},         {XK_End, 0x23},
    {XK_Print, 0x2C},      {XK_Insert, 0x2D},      {XK_Menu, 0x5D},         {XK_Num_Lock, 0x90},
    {XK_KP_Enter, 0x0D},   {XK_KP_Home, 0x24},     {XK_KP_Left, 0x25},      {XK_KP_Up, 0x26},
    {XK_KP_Right, 0x27},   {XK_KP_Down, 0x28},     {XK_KP_Prior, 0x21},     {XK_KP_Next, 0x22},
    {XK_KP_End, 0x23},     {XK_KP_Begin, 0x0C},    {XK_KP_Insert, 0x2D},    {XK_KP_Delete, 0x2E},
    {XK_KP_Multiply, 0x6A}, {XK_KP_Add, 0x6B},     {XK_KP_Subtract, 0x6D},  {XK_KP_Decimal, 0x6E},
    {XK_KP_Divide, 0x6F},  {XK_Shift_L, 0x10},     {XK_Shift_R, 0x10},      {XK_Control_L, 0x11},
    {XK_Control_R, 0x11},  {XK_Caps_Lock, 0x14},   {XK_Alt_L, 0x12},        {XK_Alt_R, 0x12},
    {XK_Meta_L, 0x12},     {XK_Meta_R, 0x12},      {XK_ISO_Level3_Shift, 0x12}, {XK_Super_L, 0x5B},
    {XK_Super_R, 0x5C},    {XK_space, 0x20},       {XK_minus, 0xBD},        {XK_equal, 0xBB},
    {XK_bracketleft, 0xDB}, {XK_bracketright, 0xDD}, {XK_semicolon, 0xBA},  {XK_apostrophe, 0xDE},
    {XK_grave, 0xC0},      {XK_backslash, 0xDC},   {XK_comma, 0xBC},        {XK_period, 0xBE},
    {XK_slash, 0xBF},      {XK_less, 0xE2},
};

}  // namespace

std::int16_t VirtualKeyFromKeysym(std::uint32_t keysym) {
  // Both cases of a letter give the capital's code. The ranges below work by offset too: XK_F5
  // gives 0x70 + 4 = 0x74, and XK_KP_3 gives 0x63.
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<std::int16_t>('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<std::int16_t>('A' + (keysym - XK_A));
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<std::int16_t>('0' + (keysym - XK_0));
  if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<std::int16_t>(0x70 + (keysym - XK_F1));
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<std::int16_t>(0x60 + (keysym - XK_KP_0));
  for (const auto& [sym, vk] : kKeys)
    if (sym == keysym) return vk;
  return 0;
}

KeyDown KeyFromKeysym(std::uint32_t keysym, std::uint32_t modifiers) {
  const std::int16_t vk = VirtualKeyFromKeysym(keysym);
  std::int16_t shift = ShiftFromModifiers(modifiers);
  if (vk == kVkShift) shift |= kShiftMask;
  if (vk == kVkControl) shift |= kCtrlMask;
  // The table gives Meta and ISO_Level3_Shift the same code as Alt, 0x12, so pressing one of those
  // counts as Alt held too.
  if (vk == kVkMenu) shift |= kAltMask;
  return {vk, shift};
}

}  // namespace tb
