#pragma once
// Driving a private headless sway (as an unprivileged user when we are
// root, since sway refuses root): its outputs showing the test pattern as
// wallpaper, read back with grim, keys typed with wtype and a virtual
// pointer of our own.
#include "compositor.h"
#include "input_driver.h"

struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace tb::wltest {

class Sway : public Compositor {
 public:
  // Starts sway with the outputs given, named HEADLESS-1, -2, ... in order,
  // each showing the test pattern of its part of the layout.
  explicit Sway(std::vector<OutputSpec> outputs);
  ~Sway();
  Sway(const Sway&) = delete;
  Sway& operator=(const Sway&) = delete;

  std::vector<std::string> ClientEnv() const override;
  std::string Socket() const override { return run_dir_ + "/" + socket_; }
  // Read with grim, without the cursor.
  std::optional<Capture> Grab(int index) const override { return Grab(index, false); }
  std::optional<Capture> Grab(int index, bool with_cursor) const;
  // The name sway gives output `index`.
  static std::string Name(int index) { return "HEADLESS-" + std::to_string(index + 1); }
  // Runs swaymsg with `args`; true if it succeeded.
  bool Message(const std::vector<std::string>& args) const;
  // Types one key (an xkb key name) with wtype.
  void TypeKey(const std::string& key) const;
  Process& Server() override { return *server_; }

 private:
  std::string dir_, run_dir_, socket_;
  std::unique_ptr<Process> server_;
};

// A pointer of our own on the compositor's seat (the seat gains the
// pointer capability when it is made), and keys typed with wtype.
class VirtualPointer : public xtest::InputDriver {
 public:
  explicit VirtualPointer(const Sway& sway);
  ~VirtualPointer() override;
  VirtualPointer(const VirtualPointer&) = delete;
  VirtualPointer& operator=(const VirtualPointer&) = delete;
  void Key(std::uint32_t key) override;
  void Click(std::uint32_t button) override;
  void Wheel() override;
  void MoveTo(int x, int y) override;
  void MoveBy(int dx, int dy) override;

 private:
  void Send();
  static std::uint32_t Stamp();
  const Sway& sway_;
  wl_display* dpy_ = nullptr;
  zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
};

}  // namespace tb::wltest
