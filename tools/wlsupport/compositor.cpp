/*
 * Prepares a place for a Wayland compositor to run in, takes pictures of its outputs and acts as a
 * client of it. The client is a window that counts the key presses it receives and can hold an
 * idle inhibitor. Its constructor does the Wayland handshake on the caller's thread, then hands
 * the connection to a thread that loops in ReadEvents. The destructor joins that thread before it
 * touches the connection again.
 */
#include "compositor.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace tb::wlsupport {

using namespace tb::testsupport;

// Covers connecting, two round trips and disconnecting. A failed connection gives 0ms, so zero
// must not be read as a quick answer.
Ms AnswerTime(const Compositor& c) {
  const auto began = std::chrono::steady_clock::now();
  wl_display* d = wl_display_connect(c.Socket().c_str());
  if (d == nullptr) return 0ms;
  wl_registry* registry = wl_display_get_registry(d);
  wl_display_roundtrip(d);
  wl_display_roundtrip(d);
  wl_registry_destroy(registry);
  wl_display_disconnect(d);
  return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - began);
}

namespace {

// AsSessionUser spells the same number out in its setpriv arguments; the two must change together,
// or the session's user cannot enter its runtime directory.
constexpr uid_t kUnprivileged = 65534;

}  // namespace

// The directory is open to its owner only, so when the tests run as root it has to belong to the
// user that AsSessionUser switches to.
std::string MakeUserRunDir(const std::string& dir) {
  const std::string run_dir = dir + "/run";
  std::filesystem::create_directory(run_dir);
  chmod(run_dir.c_str(), 0700);
  if (geteuid() == 0 && chown(run_dir.c_str(), kUnprivileged, kUnprivileged) != 0)
    throw std::runtime_error("cannot hand the runtime directory over");
  return run_dir;
}

// A prefix for a command line: empty when not root, so it can be put in front of a command in
// either case.
std::vector<std::string> AsSessionUser() {
  if (geteuid() != 0) return {};
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

// Returns the bare socket name, or an empty string if none turned up in time. The directory must
// exist already, since the iterator throws otherwise.
std::string WaitForWaylandSocket(const std::string& run_dir) {
  std::string socket;
  WaitUntil(
      [&] {
        for (const auto& entry : std::filesystem::directory_iterator(run_dir)) {
          const std::string name = entry.path().filename();
          // The type check passes over the lock file, such as wayland-0.lock, that stands beside
          // the socket under the same prefix.
          if (name.rfind("wayland-", 0) == 0 && entry.is_socket()) {
            socket = name;
            return true;
          }
        }
        return false;
      },
      15000ms, 20ms);
  return socket;
}

// Each grab writes the same grab.ppm, so grabs that may overlap need a `dir` each.
std::optional<Capture> GrimGrab(const Compositor& c, const std::string& dir, const std::string& name, bool cursor) {
  const std::string path = dir + "/grab.ppm";
  std::vector<std::string> argv = {"grim", "-t", "ppm", "-o", name};
  if (cursor) argv.push_back("-c");
  argv.push_back(path);
  Process grim(argv, c.ClientEnv(), /*quiet=*/true);
  if (grim.WaitExit(10000ms) != 0) return std::nullopt;
  return ReadPpm(path);
}

// `command -v` is built into the shell, so sh has to run it; exit status 0 means the program was
// found.
bool OnPath(const std::string& program) {
  return Process({"sh", "-c", "command -v " + program}, {}, /*quiet=*/true).WaitExit(10000ms) == 0;
}

// Returns the folder that holds the theme "blank", not the theme's own. Offsets count bytes: the
// 16-byte file header and one 12-byte table entry put the image at 28, and its nine header words
// make 36.
std::string WriteBlankCursorTheme(const std::string& dir) {
  // An Xcursor file of one transparent pixel.
  const std::vector<std::uint32_t> words = {
      0x72756358,  // "Xcur"
      16, 0x10000, 1,  // header size, version, one table entry
      0xfffd0002, 1, 28,  // an image of nominal size 1, at byte 28
      36, 0xfffd0002, 1, 1, 1, 1, 0, 0, 0,  // its header: 1 x 1, hot spot 0,0, no delay
      0x00000000};  // the pixel: transparent
  const std::string cursors = dir + "/icons/blank/cursors";
  std::filesystem::create_directories(cursors);
  for (const char* name : {"default", "left_ptr"}) {
    std::ofstream out(cursors + "/" + name, std::ios::binary);
    for (const std::uint32_t w : words) {
      // Low byte first, whatever the host's byte order: 0x72756358 is written as 58 63 75 72,
      // which reads "Xcur".
      const char bytes[4] = {static_cast<char>(w), static_cast<char>(w >> 8), static_cast<char>(w >> 16),
                             static_cast<char>(w >> 24)};
      out.write(bytes, 4);
    }
  }
  // The compositor runs as the session's user.
  for (std::filesystem::path p = cursors; p != std::filesystem::path(dir); p = p.parent_path())
    chmod(p.c_str(), 0755);
  return dir + "/icons";
}

namespace {

// Handlers that do nothing are still needed: libwayland aborts when an event arrives whose
// listener entry is null.
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

// Runs once for each global announced. The slot numbers must agree with the casts in KeyWitness's
// constructor; a slot left null means that the compositor did not offer the interface.
void WitnessGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                   std::uint32_t) {
  auto bind = [&](const wl_interface* i, std::uint32_t v) { return wl_registry_bind(registry, name, i, v); };
  auto* w = static_cast<void**>(data);  // compositor, shm, seat, wm_base, idle inhibit manager
  const std::string i = interface;
  if (i == wl_compositor_interface.name) w[0] = bind(&wl_compositor_interface, 4);
  if (i == wl_shm_interface.name) w[1] = bind(&wl_shm_interface, 1);
  // Only the first seat is kept. Version 5 includes wl_keyboard's release request (since 3) and
  // its repeat_info event (since 4).
  if (i == wl_seat_interface.name && w[2] == nullptr) w[2] = bind(&wl_seat_interface, 5);
  if (i == xdg_wm_base_interface.name) w[3] = bind(&xdg_wm_base_interface, 1);
  if (i == zwp_idle_inhibit_manager_v1_interface.name) w[4] = bind(&zwp_idle_inhibit_manager_v1_interface, 1);
}
const wl_registry_listener kWitnessRegistry = {WitnessGlobal, GlobalRemove};

void Ping(void*, xdg_wm_base* wm, std::uint32_t serial) { xdg_wm_base_pong(wm, serial); }
const xdg_wm_base_listener kWmListener = {Ping};
// xdg-shell demands this acknowledgement before a buffer may be committed to the surface.
void SurfaceConfigure(void*, xdg_surface* s, std::uint32_t serial) { xdg_surface_ack_configure(s, serial); }
const xdg_surface_listener kXdgSurfaceListener = {SurfaceConfigure};
void ToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void ToplevelClose(void*, xdg_toplevel*) {}
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
// Listeners are filled by name: a newer header lists events of versions
// never bound here, which stay null.
constexpr xdg_toplevel_listener ToplevelListener() {
  xdg_toplevel_listener l{};
  l.configure = ToplevelConfigure;
  l.close = ToplevelClose;
  l.configure_bounds = ToplevelBounds;
  l.wm_capabilities = ToplevelCapabilities;
  return l;
}
constexpr xdg_toplevel_listener kToplevelListener = ToplevelListener();
void SeatCaps(void* data, wl_seat*, std::uint32_t caps) { static_cast<KeyWitness*>(data)->OnCapabilities(caps); }
void SeatName(void*, wl_seat*, const char*) {}
constexpr wl_seat_listener WitnessSeat() {
  wl_seat_listener l{};
  l.capabilities = SeatCaps;
  l.name = SeatName;
  return l;
}
constexpr wl_seat_listener kWitnessSeat = WitnessSeat();

// The descriptor belongs to the client once received, so it is closed even though the keymap is
// not used.
void Keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); }
void Enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void Leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
// Counts presses, not releases. The counter is atomic because this runs on the thread that
// dispatches events while another may read the count.
void Key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state) {
  if (state == WL_KEYBOARD_KEY_STATE_PRESSED) ++*static_cast<std::atomic<int>*>(data);
}
void Modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void Repeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
constexpr wl_keyboard_listener CountingKeyboard() {
  wl_keyboard_listener l{};
  l.keymap = Keymap;
  l.enter = Enter;
  l.leave = Leave;
  l.key = Key;
  l.modifiers = Modifiers;
  l.repeat_info = Repeat;
  return l;
}
constexpr wl_keyboard_listener kCountingKeyboard = CountingKeyboard();

}  // namespace

KeyWitness::KeyWitness(const Compositor& c, IdleInhibit inhibit) {
  dpy_ = wl_display_connect(c.Socket().c_str());
  if (dpy_ == nullptr) throw std::runtime_error("cannot connect to the compositor");
  void* globals[5] = {};
  wl_registry* registry = wl_display_get_registry(dpy_);
  wl_registry_add_listener(registry, &kWitnessRegistry, globals);
  // Returns once the announcements have been handled, so `globals` is filled from here on.
  wl_display_roundtrip(dpy_);
  wl_registry_destroy(registry);
  compositor_ = static_cast<wl_compositor*>(globals[0]);
  shm_ = static_cast<wl_shm*>(globals[1]);
  seat_ = static_cast<wl_seat*>(globals[2]);
  wm_ = static_cast<xdg_wm_base*>(globals[3]);
  inhibit_manager_ = static_cast<zwp_idle_inhibit_manager_v1*>(globals[4]);
  if (!compositor_ || !shm_ || !seat_ || !wm_) throw std::runtime_error("the compositor lacks a global");
  if (inhibit == IdleInhibit::kHold && inhibit_manager_ == nullptr)
    throw std::runtime_error("the compositor has no idle inhibitors");
  xdg_wm_base_add_listener(wm_, &kWmListener, nullptr);
  // Set before the next round trip, which delivers the seat's capabilities and, through
  // OnCapabilities, creates the keyboard.
  wl_seat_add_listener(seat_, &kWitnessSeat, this);
  surface_ = wl_compositor_create_surface(compositor_);
  xdg_surface_ = xdg_wm_base_get_xdg_surface(wm_, surface_);
  xdg_surface_add_listener(xdg_surface_, &kXdgSurfaceListener, nullptr);
  toplevel_ = xdg_surface_get_toplevel(xdg_surface_);
  xdg_toplevel_add_listener(toplevel_, &kToplevelListener, nullptr);
  if (inhibit == IdleInhibit::kHold) {
    // As a film player does: full screen, asking the session to stay awake.
    xdg_toplevel_set_fullscreen(toplevel_, nullptr);
    inhibitor_ = zwp_idle_inhibit_manager_v1_create_inhibitor(inhibit_manager_, surface_);
  }
  // The first commit must carry no buffer: it asks for the initial configure, which the round trip
  // brings and SurfaceConfigure acknowledges. Attaching the picture earlier would be a protocol
  // error.
  wl_surface_commit(surface_);
  wl_display_roundtrip(dpy_);
  // A small black picture, or a film's white one as large as any output
  // (which a cover must hide); the compositor places the window.
  const bool film = inhibit == IdleInhibit::kHold;
  const int w = film ? 1280 : 64, h = film ? 960 : 64;
  const int fd = memfd_create("witness", MFD_CLOEXEC);
  // Memory grown by ftruncate reads as zeros, which is black in XRGB8888, so only the film's
  // picture needs drawing. The sizes are 64 x 64 x 4 = 16,384 bytes and 1280 x 960 x 4 =
  // 4,915,200.
  if (fd < 0 || ftruncate(fd, w * h * 4) != 0) throw std::runtime_error("no memory");
  if (film) {
    void* pixels = mmap(nullptr, w * h * 4, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) throw std::runtime_error("no memory");
    std::fill_n(static_cast<std::uint32_t*>(pixels), w * h, 0xFFFFFFFFU);
    munmap(pixels, w * h * 4);
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, w * h * 4);
  buffer_ = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor for
  // sending, so both can go now.
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_surface_attach(surface_, buffer_, 0, 0);
  wl_surface_commit(surface_);
  wl_display_roundtrip(dpy_);
  // From here until the join, events are dispatched on this thread alone, so keyboard_ changes
  // only there.
  pump_ = std::thread([this] {
    while (!stop_) ReadEvents(dpy_);
  });
}

KeyWitness::~KeyWitness() {
  // ReadEvents waits at most 20 ms for input, so the loop notices the flag soon even when the
  // compositor is silent.
  stop_ = true;
  pump_.join();
  if (inhibitor_ != nullptr) zwp_idle_inhibitor_v1_destroy(inhibitor_);
  if (inhibit_manager_ != nullptr) zwp_idle_inhibit_manager_v1_destroy(inhibit_manager_);
  // The role objects go before their surface, and xdg_wm_base after the xdg_surface made from it;
  // xdg-shell treats the reverse as an error.
  xdg_toplevel_destroy(toplevel_);
  xdg_surface_destroy(xdg_surface_);
  wl_surface_destroy(surface_);
  wl_buffer_destroy(buffer_);
  if (keyboard_ != nullptr) wl_keyboard_release(keyboard_);
  xdg_wm_base_destroy(wm_);
  wl_seat_destroy(seat_);
  wl_shm_destroy(shm_);
  wl_compositor_destroy(compositor_);
  // Sends the requests above and waits until the compositor has handled them, so the window and
  // its inhibitor are gone when the destructor returns.
  wl_display_roundtrip(dpy_);
  wl_display_disconnect(dpy_);
}

// Acts on changes only: a second event that still reports a keyboard must not add another, or each
// press would count twice. The count survives a keyboard that goes and comes back.
void KeyWitness::OnCapabilities(std::uint32_t caps) {
  const bool has = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (has && keyboard_ == nullptr) {
    keyboard_ = CountKeyPresses(seat_, presses_);
  } else if (!has && keyboard_ != nullptr) {
    wl_keyboard_release(keyboard_);
    keyboard_ = nullptr;
  }
}

// `presses` must outlive the keyboard, which the caller has to release.
wl_keyboard* CountKeyPresses(wl_seat* seat, std::atomic<int>& presses) {
  wl_keyboard* keyboard = wl_seat_get_keyboard(seat);
  wl_keyboard_add_listener(keyboard, &kCountingKeyboard, &presses);
  return keyboard;
}

// The window is held by pointer so that the callback can end it during the run; its destructor
// lifts the inhibitor.
InhibitedRun RunIdleCompanionPastAnInhibitor(const Compositor& c, int seconds, Ms hold, Ms slack) {
  auto window = std::make_unique<KeyWitness>(c, IdleInhibit::kHold);
  return RunIdleCompanionHeldBack({TILEBOUNCE_IDLE_BIN}, c.ClientEnv(), seconds, hold, slack,
                                         [&window] { window.reset(); });
}

// Preparing fails while events are still queued, so those are dispatched first. Once it succeeds,
// the read must be either done or cancelled, or other readers of the display would block.
void ReadEvents(wl_display* dpy) {
  while (wl_display_prepare_read(dpy) != 0) wl_display_dispatch_pending(dpy);
  // Sends what the listeners asked for, such as a pong, before waiting for input.
  wl_display_flush(dpy);
  pollfd p{wl_display_get_fd(dpy), POLLIN, 0};
  if (poll(&p, 1, 20) > 0)
    wl_display_read_events(dpy);
  else
    wl_display_cancel_read(dpy);
  // Reading only queues the events; their listeners run here.
  wl_display_dispatch_pending(dpy);
}




}  // namespace tb::wlsupport
