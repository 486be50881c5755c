#pragma once
// Input through XTest, as a user would give it.
#include <X11/Xlib.h>

namespace tb::xtest {

void PressKey(Display* d, const char* keysym_name);
// Presses `key` while `modifier` is held (both keysym names).
void PressKeyWith(Display* d, const char* modifier, const char* key);
void ClickButton(Display* d, unsigned button);
void MovePointer(Display* d, int x, int y);

}  // namespace tb::xtest
