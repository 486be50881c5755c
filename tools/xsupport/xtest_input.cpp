// Input through XTest, as a user would give it.
#include "xtest_input.h"

#include <X11/extensions/XTest.h>

#include "program_under_test.h"
#include "saver_under_test.h"
#include "xvfb_support.h"

namespace tb::xsupport {

using namespace tb::testsupport;

// Key, button and motion events are faked through XTest with no delay, then XSync waits until the
// server has processed them. Callers can rely on the server having taken the input, but not on
// another client having reacted to it; BetweenMoves covers that wait.
void PressKey(Display* d, const char* keysym_name) {
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym_name));
  XTestFakeKeyEvent(d, code, True, 0);
  XTestFakeKeyEvent(d, code, False, 0);
  XSync(d, False);
}

void ClickButton(Display* d, unsigned button) {
  XTestFakeButtonEvent(d, button, True, 0);
  XTestFakeButtonEvent(d, button, False, 0);
  XSync(d, False);
}

void MovePointer(Display* d, int x, int y) {
  // Screen -1 means the one the pointer is on; x and y are absolute there.
  XTestFakeMotionEvent(d, -1, x, y, 0);
  XSync(d, False);
}

void XTestInput::Key(std::uint32_t key) {
  XTestFakeKeyEvent(d_, key + 8, True, 0);
  XTestFakeKeyEvent(d_, key + 8, False, 0);
  XSync(d_, False);
}

void XTestInput::KeyWith(std::uint32_t modifier, std::uint32_t key) {
  // The modifier stays down across the whole press and release in Key, and must be released
  // afterwards or it would alter later input.
  XTestFakeKeyEvent(d_, modifier + 8, True, 0);
  Key(key);
  XTestFakeKeyEvent(d_, modifier + 8, False, 0);
  XSync(d_, False);
}

void XTestInput::Click(std::uint32_t button) {
  // X numbers the buttons 1 left, 2 middle, 3 right; a code other than BTN_RIGHT or BTN_MIDDLE
  // clicks left.
  ClickButton(d_, button == BTN_RIGHT ? 3 : button == BTN_MIDDLE ? 2 : 1);
}

void XTestInput::MoveBy(int dx, int dy) {
  XTestFakeRelativeMotionEvent(d_, dx, dy, 0);
  XSync(d_, False);
}

void XTestInput::BetweenMoves(std::chrono::milliseconds pause) {
  // This branch ignores pause and waits for two screen changes, since the first may belong to a
  // frame begun before the move. A timeout is not reported: the next move simply follows.
  if (Program().Windows() && !Held())
    WaitForFrames(d_, 2, Patience());
  else
    InputDriver::BetweenMoves(pause);
}

}  // namespace tb::xsupport
