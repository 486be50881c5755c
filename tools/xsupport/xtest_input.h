#pragma once
// Input through XTest, as a user would give it.
#include <X11/Xlib.h>

#include "input_driver.h"

namespace tb::xsupport {

void PressKey(Display* d, const char* keysym_name);
void ClickButton(Display* d, unsigned button);
void MovePointer(Display* d, int x, int y);

// The same as an input driver. Keys go by their evdev codes, which the X
// server's keyboard (xkb's evdev rules) numbers 8 higher.
class XTestInput : public testsupport::InputDriver {
 public:
  explicit XTestInput(Display* d) : d_(d) {}
  void Key(std::uint32_t key) override;
  void KeyWith(std::uint32_t modifier, std::uint32_t key) override;
  void Click(std::uint32_t button) override;
  void Wheel() override { ClickButton(d_, 5); }
  void MoveTo(int x, int y) override { MovePointer(d_, x, y); }
  void MoveBy(int dx, int dy) override;
  // Under Wine the saver's loop must have gone round: Wine's X11 driver
  // merges the moves that wait for it into one before any Windows program,
  // and so the system's pointer history, sees them, and how long they wait
  // is the machine's. The X11 build reads each move the server sends.
  void BetweenMoves(std::chrono::milliseconds pause) override;

 private:
  Display* d_;
};

}  // namespace tb::xsupport
