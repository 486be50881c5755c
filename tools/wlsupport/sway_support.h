#pragma once
// Driving a private headless sway (as an unprivileged user when we are
// root, since sway refuses root): its outputs showing the test pattern as
// wallpaper, read back with grim, and a virtual pointer and keyboard of
// our own.
#include "compositor.h"
#include "input_driver.h"

struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
struct xkb_state;

namespace tb::wlsupport {

class Sway : public testsupport::Compositor {
 public:
  // Starts sway with the outputs given, named HEADLESS-1, -2, ... in order,
  // each showing the test pattern of its part of the layout.
  explicit Sway(std::vector<testsupport::OutputSpec> outputs);
  ~Sway();
  Sway(const Sway&) = delete;
  Sway& operator=(const Sway&) = delete;

  std::vector<std::string> ClientEnv() const override;
  std::string Socket() const override { return run_dir_ + "/" + socket_; }
  // Read with grim, without the cursor unless ReadTheCursorToo (grim 1.5,
  // through ext-image-copy-capture, leaves it out unless asked; older
  // grim through wlr screencopy has it where sway draws it into the
  // output, as on headless outputs).
  std::optional<testsupport::Capture> Grab(int index) const override { return Grab(index, with_cursor_); }
  std::optional<testsupport::Capture> Grab(int index, bool with_cursor) const;
  void ReadTheCursorToo(bool with_cursor) { with_cursor_ = with_cursor; }
  // The name sway gives output `index`.
  static std::string Name(int index) { return "HEADLESS-" + std::to_string(index + 1); }
  // Runs swaymsg with `args`; true if it succeeded.
  bool Message(const std::vector<std::string>& args) const;
  testsupport::Process& Server() override { return *server_; }

 private:
  std::string dir_, run_dir_, socket_;
  bool with_cursor_ = false;
  std::unique_ptr<testsupport::Process> server_;
};

// A pointer and a keyboard of our own on a wlroots compositor's seat
// (sway, labwc), plugged in while this lives (the seat gains both capabilities when it is made),
// as a person's mouse and keyboard are. Each event is stamped with the
// monotonic clock, as the kernel stamps a real device's.
class VirtualInput : public testsupport::InputDriver {
 public:
  explicit VirtualInput(const testsupport::Compositor& c);
  ~VirtualInput() override;
  VirtualInput(const VirtualInput&) = delete;
  VirtualInput& operator=(const VirtualInput&) = delete;
  void Key(std::uint32_t key) override;
  void KeyWith(std::uint32_t modifier, std::uint32_t key) override;
  void Click(std::uint32_t button) override;
  void Wheel() override;
  void MoveTo(int x, int y) override;
  void MoveBy(int dx, int dy) override;

 private:
  // The key pressed or released, and the modifiers it changes as the
  // keymap has them (the compositor takes a virtual keyboard's modifiers
  // from what it says, not from its keys).
  void KeyState(std::uint32_t key, bool pressed);
  void Send();
  static std::uint32_t Stamp();
  const testsupport::Compositor& compositor_;
  wl_display* dpy_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwlr_virtual_pointer_manager_v1* pointer_manager_ = nullptr;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboard_manager_ = nullptr;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  struct FreeState {
    void operator()(xkb_state* state) const;
  };
  std::unique_ptr<xkb_state, FreeState> keys_;
};

}  // namespace tb::wlsupport
