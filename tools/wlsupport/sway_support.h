#pragma once
// Driving a real Wayland compositor from outside: a private headless sway
// (as an unprivileged user when we are root, since sway refuses root),
// its outputs showing the test pattern as wallpaper, the saver as a child
// process, the outputs read back with grim, keys typed with wtype and a
// virtual pointer of our own.
#include <wayland-client.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "xvfb_support.h"

struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;
struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;

namespace tb::wltest {

using xtest::Capture;
using xtest::Ms;
using xtest::Process;
using namespace std::chrono_literals;

// An output of the layout: where it lies in it and its size, in logical
// pixels, and its scale (its pictures have scale x as many pixels a side).
struct OutputSpec {
  int x, y, w, h;
  int scale = 1;
  // As swaymsg names it: "normal", "90", "flipped-270", ... The output's
  // mode is turned so that w x h is what the user sees.
  std::string transform = "normal";
  std::string Name(int index) const { return "HEADLESS-" + std::to_string(index + 1); }
};

class Sway {
 public:
  // Starts sway with the outputs given, named HEADLESS-1, -2, ... in order,
  // each showing the test pattern of its part of the layout.
  explicit Sway(std::vector<OutputSpec> outputs);
  ~Sway();
  Sway(const Sway&) = delete;
  Sway& operator=(const Sway&) = delete;

  const std::vector<OutputSpec>& Outputs() const { return outputs_; }
  int LayoutWidth() const;
  int LayoutHeight() const;
  // The environment that puts a client on this compositor (and off X11).
  std::vector<std::string> ClientEnv() const;
  // The socket's full path.
  std::string Socket() const { return run_dir_ + "/" + socket_; }
  // Output `index` as it shows now, in its own pixels, read with grim;
  // nullopt if grim failed.
  std::optional<Capture> Grab(int index, bool with_cursor = false) const;
  // Runs swaymsg with `args`; true if it succeeded.
  bool Message(const std::vector<std::string>& args) const;
  // Types one key (an xkb key name) with wtype.
  void TypeKey(const std::string& key) const;
  Process& Server() { return *server_; }

 private:
  std::vector<OutputSpec> outputs_;
  std::string dir_, run_dir_, socket_;
  std::unique_ptr<Process> server_;
};

// True when the pattern no longer shows on output `index`: its top row
// is all black (a cover, or the tiles' borders at their first places).
bool CoverShows(const Sway& sway, int index);
// The pixels of output `index` that do not show the test pattern. The
// pattern counts the output's own pixels from the layout's origin (at
// scale 2, twice the logical position).
int PatternMismatches(const Sway& sway, int index);
// The most pixels a cursor covers. A headless compositor draws the cursor
// into the output's picture, so screen copies show it.
constexpr int kCursorArea = 32 * 32;
// True when output `index` shows the test pattern, but for a cursor.
bool PatternShows(const Sway& sway, int index);

// The saver, started on `sway` with `args`.
std::unique_ptr<Process> StartSaver(const Sway& sway, const std::vector<std::string>& args,
                                    const std::vector<std::string>& extra_env = {});

// A pointer of our own on the compositor's seat: the seat gains the
// pointer capability when it is made.
class VirtualPointer {
 public:
  explicit VirtualPointer(const Sway& sway);
  ~VirtualPointer();
  VirtualPointer(const VirtualPointer&) = delete;
  VirtualPointer& operator=(const VirtualPointer&) = delete;
  // To (x, y) in the layout.
  void MoveTo(int x, int y);
  // Presses and releases the left (1), middle (2) or right (3) button.
  void Click(int button);

 private:
  void Send();
  const Sway& sway_;
  wl_display* dpy_ = nullptr;
  zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
  unsigned time_ = 0;
};

// An application window of our own, which counts the keys pressed while
// it has the keyboard. sway gives a new window the focus. The seat has a
// keyboard only while a virtual one (wtype's) exists: the window takes it
// as it comes, reading its events all the time on a thread of its own.
class KeyWitness {
 public:
  explicit KeyWitness(const Sway& sway);
  ~KeyWitness();
  KeyWitness(const KeyWitness&) = delete;
  KeyWitness& operator=(const KeyWitness&) = delete;
  // The keys pressed in the window so far.
  int Presses() const { return seen_.presses; }
  void OnCapabilities(std::uint32_t caps);

  struct KeysSeen {
    std::atomic<int> presses = 0;
  };

 private:
  void Pump();
  wl_display* dpy_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  wl_seat* seat_ = nullptr;
  xdg_wm_base* wm_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  wl_surface* surface_ = nullptr;
  xdg_surface* xdg_surface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  wl_buffer* buffer_ = nullptr;
  KeysSeen seen_;
  std::atomic<bool> stop_{false};
  std::thread pump_;
};

}  // namespace tb::wltest
