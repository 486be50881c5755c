#pragma once
// Input as a person gives it, sent into a display under test through
// whatever that display offers (XTest, a virtual pointer and keyboard, a
// compositor's fake input or remote desktop), and the table of inputs that
// end the saver, written once for every display.
#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace tb::testsupport {

class InputDriver {
 public:
  virtual ~InputDriver() = default;
  // Presses and releases a key, named by its evdev code (KEY_A, ...).
  virtual void Key(std::uint32_t key) = 0;
  // Presses and releases `key` while `modifier` (KEY_LEFTSHIFT, ...) is
  // held down.
  virtual void KeyWith(std::uint32_t modifier, std::uint32_t key) = 0;
  // Presses and releases a button (BTN_LEFT, BTN_RIGHT, ...).
  virtual void Click(std::uint32_t button) = 0;
  // Turns the wheel one notch.
  virtual void Wheel() = 0;
  // Puts the pointer at (x, y) of the screen (or the outputs' layout), or
  // moves it on by (dx, dy).
  virtual void MoveTo(int x, int y) = 0;
  virtual void MoveBy(int dx, int dy) = 0;
  // Lets the saver take in one pointer move before the next comes, as a
  // hand's moves come `pause` apart.
  virtual void BetweenMoves(std::chrono::milliseconds pause = std::chrono::milliseconds(20)) {
    std::this_thread::sleep_for(pause);
  }
  // While held, the input sent is kept from the saver (it is stopped, or
  // its display is): nothing may wait for the saver to take it in.
  void SetHeld(bool held) { held_ = held; }

 protected:
  bool Held() const { return held_; }

 private:
  bool held_ = false;
};

// One input of the exit rules: ignored in the saver's first second, it
// ends the saver once it is armed.
struct ExitInput {
  const char* name;
  std::function<void(InputDriver&)> send;
};

// Every kind of input that ends the saver. The jump moves the pointer 1
// pixel back (the first move after the start only records where it is),
// then 3 on (45 twips), along x or along y alone. Sent twice from x, once
// in the first second and once armed, the armed jump goes from x + 1 to
// x + 4.
inline std::vector<ExitInput> ExitInputs() {
  return {{"Key", [](InputDriver& i) { i.Key(KEY_A); }},
          {"ModifierAlone", [](InputDriver& i) { i.Key(KEY_LEFTSHIFT); }},
          {"Button", [](InputDriver& i) { i.Click(BTN_LEFT); }},
          {"RightButton", [](InputDriver& i) { i.Click(BTN_RIGHT); }},
          {"Wheel", [](InputDriver& i) { i.Wheel(); }},
          {"Jump", [](InputDriver& i) {
             i.MoveBy(-1, 0);
             i.BetweenMoves();
             i.MoveBy(3, 0);
           }},
          {"JumpAlongY", [](InputDriver& i) {
             i.MoveBy(0, -1);
             i.BetweenMoves();
             i.MoveBy(0, 3);
           }}};
}

}  // namespace tb::testsupport
