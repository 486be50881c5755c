#pragma once
// What the tests and the benchmark need of a real Wayland compositor they
// drive beyond what every display under test offers (display.h): how long
// it takes to answer a client, its events read, and a window of our own
// that counts the keys it gets.
#include <wayland-client.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "display.h"
#include "idle_support.h"
#include "patience.h"

struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

namespace tb::wlsupport {

// How long the compositor takes now to answer a new client: a connection
// and two round trips, as a client's start makes. A bound on a client's
// own start adds this, measured in the same run.
testsupport::Ms AnswerTime(const testsupport::Compositor& c);

// What starting a wlroots compositor (sway, labwc) as the session's user
// takes, written once: a runtime folder `dir`/run that the user owns
// (the unprivileged user when we are root, since sway refuses root);
// what runs a command as that user (nothing when we are not root); the
// name of the first Wayland socket that comes in `run_dir`, or "" after
// 15 s; output `name` read with grim into `dir`, with the cursor or not.
std::string MakeUserRunDir(const std::string& dir);
std::vector<std::string> AsSessionUser();
std::string WaitForWaylandSocket(const std::string& run_dir);
std::optional<testsupport::Capture> GrimGrab(const testsupport::Compositor& c, const std::string& dir,
                                             const std::string& name, bool cursor);
// Whether `program` is on the search path.
bool OnPath(const std::string& program);
// A cursor theme in `dir`/icons whose arrow is one blank pixel, named
// "blank": a headless output with no cursor plane draws the arrow into
// its pictures, which a screen copy then shows (a person's screen with a
// cursor plane shows no arrow in a copy); with the blank arrow the
// saver's picture of the screen is the pattern alone. The icons' path.
std::string WriteBlankCursorTheme(const std::string& dir);

// Reads and handles what has come on `dpy`, waiting at most 20 ms for it.
void ReadEvents(wl_display* dpy);
// The seat's keyboard, counting its key presses into `presses` (which may
// be read from another thread than the one that reads the events).
wl_keyboard* CountKeyPresses(wl_seat* seat, std::atomic<int>& presses);

// An application window of our own, which counts the keys pressed while
// it has the keyboard. The compositors give a new window the focus. A
// seat may have a keyboard only while a virtual one exists: the window
// takes it as it comes, reading its events all the time on a thread of
// its own. With IdleInhibit::kHold it is full screen, all white, and holds
// an idle inhibitor for as long as it lives, as a film player does.
enum class IdleInhibit { kNo, kHold };
class KeyWitness {
 public:
  explicit KeyWitness(const testsupport::Compositor& c, IdleInhibit inhibit = IdleInhibit::kNo);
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
testsupport::InhibitedRun RunIdleCompanionPastAnInhibitor(const testsupport::Compositor& c, int seconds,
                                                          testsupport::Ms hold, testsupport::Ms slack);

}  // namespace tb::wlsupport
