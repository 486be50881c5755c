// Input through XTest, as a user would give it.
#include "xtest_input.h"

#include <X11/extensions/XTest.h>

namespace tb::xtest {

void PressKey(Display* d, const char* keysym_name) {
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym_name));
  XTestFakeKeyEvent(d, code, True, 0);
  XTestFakeKeyEvent(d, code, False, 0);
  XSync(d, False);
}

void PressKeyWith(Display* d, const char* modifier, const char* key) {
  const KeyCode mod = XKeysymToKeycode(d, XStringToKeysym(modifier));
  XTestFakeKeyEvent(d, mod, True, 0);
  PressKey(d, key);
  XTestFakeKeyEvent(d, mod, False, 0);
  XSync(d, False);
}

void ClickButton(Display* d, unsigned button) {
  XTestFakeButtonEvent(d, button, True, 0);
  XTestFakeButtonEvent(d, button, False, 0);
  XSync(d, False);
}

void MovePointer(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, 0);
  XSync(d, False);
}

}  // namespace tb::xtest
