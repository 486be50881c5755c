#pragma once
// What the tests and the benchmark need of any real Wayland compositor
// they drive: its outputs (each showing the test pattern of its part of
// the layout), the environment that puts a client on it, its outputs read
// back, the saver started on it, and a window that counts the keys it gets.
#include <wayland-client.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "idle_support.h"
#include "xvfb_support.h"

struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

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
};

class Compositor {
 public:
  virtual ~Compositor() = default;
  const std::vector<OutputSpec>& Outputs() const { return outputs_; }
  int LayoutWidth() const;
  int LayoutHeight() const;
  // The environment that puts a client on this compositor (and off X11).
  virtual std::vector<std::string> ClientEnv() const = 0;
  // The socket's full path.
  virtual std::string Socket() const = 0;
  // Output `index` as it shows now, in its own pixels; nullopt if it
  // could not be read.
  virtual std::optional<Capture> Grab(int index) const = 0;
  virtual Process& Server() = 0;
  // How the saver is started here: its binary, after what runs it as the
  // session's user where that is not the test's.
  virtual std::vector<std::string> SaverCommand() const;

 protected:
  explicit Compositor(std::vector<OutputSpec> outputs) : outputs_(std::move(outputs)) {}
  std::vector<OutputSpec> outputs_;
};

using xtest::MakeTempDir;
void WriteFile(const std::string& path, const std::string& text);

// How long the compositor takes now to answer a new client: a connection
// and two round trips, as a client's start makes. A bound on a client's
// own start adds this, measured in the same run.
Ms AnswerTime(const Compositor& c);

// True when the pattern no longer shows on output `index`: its top row
// is all black (a cover, or the tiles' borders at their first places).
bool CoverShows(const Compositor& c, int index);
// The pixels of output `index` that do not show the test pattern. The
// pattern counts the output's own pixels from the layout's origin (at
// scale 2, twice the logical position).
int PatternMismatches(const Compositor& c, int index);
// The most pixels a cursor covers. A headless compositor may draw the
// cursor into the output's picture, so screen copies show it.
constexpr int kCursorArea = 32 * 32;
// True when output `index` shows the test pattern, but for a cursor.
bool PatternShows(const Compositor& c, int index);

// Reads and handles what has come on `dpy`, waiting at most 20 ms for it.
void ReadEvents(wl_display* dpy);
// The seat's keyboard, counting its key presses into `presses` (which may
// be read from another thread than the one that reads the events).
wl_keyboard* CountKeyPresses(wl_seat* seat, std::atomic<int>& presses);

// The saver, started on `c` with `args`; what it writes on standard error
// goes to `stderr_path` when one is given.
std::unique_ptr<Process> StartSaver(const Compositor& c, const std::vector<std::string>& args,
                                    const std::vector<std::string>& extra_env = {},
                                    const std::string& stderr_path = "");

// An application window of our own, which counts the keys pressed while
// it has the keyboard. The compositors give a new window the focus. A
// seat may have a keyboard only while a virtual one exists: the window
// takes it as it comes, reading its events all the time on a thread of
// its own. With IdleInhibit::kHold it is full screen, all white, and holds
// an idle inhibitor for as long as it lives, as a film player does.
enum class IdleInhibit { kNo, kHold };
class KeyWitness {
 public:
  explicit KeyWitness(const Compositor& c, IdleInhibit inhibit = IdleInhibit::kNo);
  ~KeyWitness();
  KeyWitness(const KeyWitness&) = delete;
  KeyWitness& operator=(const KeyWitness&) = delete;
  // The keys pressed in the window so far.
  int Presses() const { return presses_; }
  void OnCapabilities(std::uint32_t caps);

 private:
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
  zwp_idle_inhibit_manager_v1* inhibit_manager_ = nullptr;
  zwp_idle_inhibitor_v1* inhibitor_ = nullptr;
  std::atomic<int> presses_ = 0;
  std::atomic<bool> stop_{false};
  std::thread pump_;
};

// tilebounce-idle SECONDS run on `c` while a full-screen window holds an
// idle inhibitor for `hold`, then with the window closed.
xtest::InhibitedRun RunIdleCompanionPastAnInhibitor(const Compositor& c, int seconds, Ms hold, Ms slack);

}  // namespace tb::wltest
