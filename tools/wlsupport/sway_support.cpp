/*
 * Runs a private sway and feeds it input. Sway's constructor paints a wallpaper per output, writes
 * the configuration, starts the server and returns once the wallpapers show and the first output
 * has the focus; grabs and swaymsg calls then find the server through its run directory.
 * VirtualInput is a Wayland client of its own: it binds the seat and the two virtual-device
 * managers, hands over a keymap, and turns moves, clicks and keys into stamped requests that Send
 * pushes out.
 */
#include "sway_support.h"

#include <linux/input-event-codes.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include <sys/mman.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <string_view>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace tb::wlsupport {

using namespace tb::testsupport;

namespace fs = std::filesystem;

Sway::Sway(std::vector<OutputSpec> outputs) : Compositor(std::move(outputs)) {
  dir_ = MakeTempDir("/tmp/tilebounce-sway-");
  run_dir_ = MakeUserRunDir(dir_);

  // The first workspace (where a test's window opens) is on the first
  // output, whichever output sway configures first (1.10 takes the last).
  std::string config = "default_border none\nfocus_follows_mouse no\nworkspace 1 output " + Name(0) + "\n";
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const OutputSpec& o = outputs_[i];
    const std::string picture = dir_ + "/output" + std::to_string(i + 1) + ".ppm";
    const int s = o.scale;
    // The picture is drawn in device pixels, the layout being in scaled units: at scale 2, an
    // output of 800 x 600 at (1024, 0) gets 1600 x 1200 pixels, the first coloured as position
    // (2048, 0).
    WritePpm(picture, o.w * s, o.h * s,
                    [&o, s](int x, int y) { return PatternColor(o.x * s + x, o.y * s + y); });
    // Under root sway runs as another user, who must be able to read this whatever the umask.
    chmod(picture.c_str(), 0644);
    // The mode is the size before the transform, so a quarter turn swaps the sides: 800 x 600
    // turned by 90 at scale 1 needs mode 600x800. Matching the ending takes in flipped-90 and
    // flipped-270 too.
    const bool turned = o.transform.ends_with("90") || o.transform.ends_with("270");
    const int mode_w = (turned ? o.h : o.w) * s, mode_h = (turned ? o.w : o.h) * s;
    config += "output " + Name(static_cast<int>(i)) + " mode " + std::to_string(mode_w) + "x" +
              std::to_string(mode_h) + " scale " + std::to_string(s) + " transform " + o.transform +
              " position " + std::to_string(o.x) + " " + std::to_string(o.y) + " bg " + picture +
              " stretch\n";
  }
  WriteFile(dir_ + "/config", config);
  chmod((dir_ + "/config").c_str(), 0644);

  std::vector<std::string> argv = AsSessionUser();
  // env -i drops the caller's environment, so sway cannot pick up the display of the session the
  // tests run in. Pixman renders in software, and the headless backend makes as many outputs as
  // the configuration names.
  const std::vector<std::string> env = {
      "env", "-i", "XDG_RUNTIME_DIR=" + run_dir_, "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
      "WLR_LIBINPUT_NO_DEVICES=1", "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs_.size()),
      "sway", "-c", dir_ + "/config"};
  argv.insert(argv.end(), env.begin(), env.end());
  server_ = std::make_unique<Process>(argv, std::vector<std::string>{}, /*quiet=*/true);

  socket_ = WaitForWaylandSocket(run_dir_);
  if (socket_.empty()) throw std::runtime_error("sway did not start");
  // The socket is there before the outputs are painted, so each wallpaper is waited for, up to 15
  // seconds an output.
  for (int i = 0; i < static_cast<int>(outputs_.size()); ++i)
    if (!WaitUntil([this, i] { return PatternShows(*this, i); }, 15000ms, 50ms))
      throw std::runtime_error("sway does not show the wallpaper on " + Name(i));
  // The first output has the focus and the pointer, at its middle, as
  // sway up to 1.7 starts.
  const OutputSpec& first = outputs_.front();
  // The cursor is set in layout coordinates: a first output of 800 x 600 at (0, 0) puts it at
  // (400, 300).
  if (!Message({"focus", "output", Name(0)}) ||
      !Message({"seat", "seat0", "cursor", "set", std::to_string(first.x + first.w / 2),
                std::to_string(first.y + first.h / 2)}))
    throw std::runtime_error("sway does not take the first output's focus");
}

Sway::~Sway() {
  // The server goes before the directory that holds its socket and pictures; left to the member's
  // own destruction, it would go after.
  server_.reset();
  // With an error code remove_all reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::vector<std::string> Sway::ClientEnv() const {
  // The empty DISPLAY keeps a client from falling back to an X server of the caller's.
  return {"XDG_RUNTIME_DIR=" + run_dir_, "WAYLAND_DISPLAY=" + socket_, "DISPLAY="};
}

std::optional<Capture> Sway::Grab(int index, bool with_cursor) const {
  return GrimGrab(*this, dir_, Name(index), with_cursor);
}

// Sway puts its process id into the IPC socket's name, so the socket is looked up by its prefix at
// each call.
bool Sway::Message(const std::vector<std::string>& args) const {
  std::string ipc;
  for (const auto& entry : fs::directory_iterator(run_dir_)) {
    const std::string name = entry.path().filename();
    if (name.rfind("sway-ipc.", 0) == 0) ipc = entry.path();
  }
  std::vector<std::string> argv = {"swaymsg", "-s", ipc};
  argv.insert(argv.end(), args.begin(), args.end());
  Process msg(argv, ClientEnv(), /*quiet=*/true);
  return msg.WaitExit(10000ms) == 0;
}

namespace {

// Filled by the registry listener during the constructor's first roundtrip; a pointer still null
// after it means the compositor did not announce that interface.
struct Globals {
  wl_seat* seat = nullptr;
  zwlr_virtual_pointer_manager_v1* pointers = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
};

// Runs once for each global announced. The first seat is kept if there are several, and version 1
// is bound because the requests used here all exist in it.
void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
  auto& g = *static_cast<Globals*>(data);
  const std::string_view is = interface;
  if (is == wl_seat_interface.name && g.seat == nullptr)
    g.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (is == zwlr_virtual_pointer_manager_v1_interface.name)
    g.pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  else if (is == zwp_virtual_keyboard_manager_v1_interface.name)
    g.keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}
// Does nothing, but must exist: libwayland aborts on an event whose listener entry is null.
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

// A US keyboard's keymap, as xkeyboard-config gives it, in a file the
// compositor can map.
int KeymapFile(xkb_keymap* keymap, std::uint32_t& size) {
  // xkbcommon hands over a malloc'ed string, hence the deleter is free.
  std::unique_ptr<char, decltype(&std::free)> text(xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1),
                                                   &std::free);
  if (!text) throw std::runtime_error("cannot write the keymap out");
  // The size counts the terminating zero, so the compositor finds a complete C string in its
  // mapping.
  size = static_cast<std::uint32_t>(std::strlen(text.get()) + 1);
  const int fd = memfd_create("tilebounce-test-keymap", MFD_CLOEXEC);
  // A short write counts as a failure too, since a cut-off keymap would not parse.
  if (fd < 0 || write(fd, text.get(), size) != static_cast<ssize_t>(size)) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("cannot write the keymap out");
  }
  // The descriptor is the caller's to close; the memory file has no path and goes with its last
  // user.
  return fd;
}

}  // namespace

// Defined here because the header only forward-declares xkb_state.
void VirtualInput::FreeState::operator()(xkb_state* state) const { xkb_state_unref(state); }

VirtualInput::VirtualInput(const Compositor& c) : compositor_(c) {
  dpy_ = wl_display_connect(c.Socket().c_str());
  if (dpy_ == nullptr) throw std::runtime_error("cannot connect to the compositor");
  Globals g;
  wl_registry* registry = wl_display_get_registry(dpy_);
  wl_registry_add_listener(registry, &kRegistryListener, &g);
  // The globals are sent before the roundtrip's own answer, so one roundtrip collects them. The
  // registry is destroyed next, as its listener writes to g on this stack.
  wl_display_roundtrip(dpy_);
  wl_registry_destroy(registry);
  seat_ = g.seat;
  pointer_manager_ = g.pointers;
  keyboard_manager_ = g.keyboards;
  if (seat_ == nullptr || pointer_manager_ == nullptr || keyboard_manager_ == nullptr)
    throw std::runtime_error("the compositor offers no virtual pointer or keyboard");
  pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointer_manager_, seat_);

  const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
  // The keymap keeps its own reference to the context, as the state below does to the keymap, so
  // ours can be dropped early.
  if (context) xkb_context_unref(context);
  if (keymap == nullptr) throw std::runtime_error("no US keymap to type with");
  keys_.reset(xkb_state_new(keymap));
  std::uint32_t size = 0;
  const int fd = KeymapFile(keymap, size);
  xkb_keymap_unref(keymap);
  keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboard_manager_, seat_);
  // The protocol demands a keymap before the first key or modifiers request.
  zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, size);
  // Once this returns, the compositor has handled the keymap and both new devices; our descriptor
  // is no longer needed.
  wl_display_roundtrip(dpy_);
  close(fd);
}

VirtualInput::~VirtualInput() {
  // Devices go before the managers and the seat they were made from, and the roundtrip lets the
  // compositor handle the removals before the connection closes.
  zwp_virtual_keyboard_v1_destroy(keyboard_);
  zwp_virtual_keyboard_manager_v1_destroy(keyboard_manager_);
  zwlr_virtual_pointer_v1_destroy(pointer_);
  zwlr_virtual_pointer_manager_v1_destroy(pointer_manager_);
  wl_seat_destroy(seat_);
  wl_display_roundtrip(dpy_);
  wl_display_disconnect(dpy_);
}

void VirtualInput::MoveTo(int x, int y) {
  // The position is a fraction of the extent given, here the whole layout: x = 400 of 1600 lands a
  // quarter of the way across. Negative values would wrap to huge ones in the casts.
  zwlr_virtual_pointer_v1_motion_absolute(pointer_, Stamp(), static_cast<std::uint32_t>(x),
                                          static_cast<std::uint32_t>(y),
                                          static_cast<std::uint32_t>(compositor_.LayoutWidth()),
                                          static_cast<std::uint32_t>(compositor_.LayoutHeight()));
  Send();
}

void VirtualInput::MoveBy(int dx, int dy) {
  zwlr_virtual_pointer_v1_motion(pointer_, Stamp(), wl_fixed_from_int(dx), wl_fixed_from_int(dy));
  Send();
}

void VirtualInput::Key(std::uint32_t key) {
  KeyState(key, true);
  KeyState(key, false);
  Send();
}

void VirtualInput::KeyWith(std::uint32_t modifier, std::uint32_t key) {
  // The modifier goes down first and up last, so the key's press and release both fall while it is
  // held.
  KeyState(modifier, true);
  KeyState(key, true);
  KeyState(key, false);
  KeyState(modifier, false);
  Send();
}

// keys_ mirrors the keyboard's state on our side, so a press needs its release, or a modifier
// would stay down for later keys. KEY_A, evdev code 30, is key 38 to xkb.
void VirtualInput::KeyState(std::uint32_t key, bool pressed) {
  zwp_virtual_keyboard_v1_key(keyboard_, Stamp(), key,
                              pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  // xkb numbers keys 8 on from their evdev codes.
  const auto changed = xkb_state_update_key(keys_.get(), key + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
  // A plain letter changes no modifier and sends the key alone; Shift sends the new masks after
  // its press and again after its release.
  if ((changed & (XKB_STATE_MODS_DEPRESSED | XKB_STATE_MODS_LATCHED | XKB_STATE_MODS_LOCKED |
                  XKB_STATE_LAYOUT_EFFECTIVE)) != 0)
    zwp_virtual_keyboard_v1_modifiers(keyboard_, xkb_state_serialize_mods(keys_.get(), XKB_STATE_MODS_DEPRESSED),
                                      xkb_state_serialize_mods(keys_.get(), XKB_STATE_MODS_LATCHED),
                                      xkb_state_serialize_mods(keys_.get(), XKB_STATE_MODS_LOCKED),
                                      xkb_state_serialize_layout(keys_.get(), XKB_STATE_LAYOUT_EFFECTIVE));
}

void VirtualInput::Click(std::uint32_t button) {
  zwlr_virtual_pointer_v1_button(pointer_, Stamp(), button, WL_POINTER_BUTTON_STATE_PRESSED);
  // Press and release are separate frames, as two events of a real button; Send closes the second
  // one.
  zwlr_virtual_pointer_v1_frame(pointer_);
  zwlr_virtual_pointer_v1_button(pointer_, Stamp(), button, WL_POINTER_BUTTON_STATE_RELEASED);
  Send();
}

void VirtualInput::Wheel() {
  // Source, distance and step belong to one frame, closed by Send: one wheel notch, downwards
  // since the value is positive.
  zwlr_virtual_pointer_v1_axis_source(pointer_, WL_POINTER_AXIS_SOURCE_WHEEL);
  zwlr_virtual_pointer_v1_axis_discrete(pointer_, Stamp(), WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_int(15), 1);
  Send();
}

// While sway is held (stopped), the requests wait in its socket.
void VirtualInput::Send() {
  zwlr_virtual_pointer_v1_frame(pointer_);
  // A roundtrip returns when the compositor has handled the requests, so the caller can look at
  // the effect; a stopped compositor would never answer it.
  if (Held())
    wl_display_flush(dpy_);
  else
    wl_display_roundtrip(dpy_);
}

// A device stamps its events with the monotonic clock, in milliseconds,
// as the kernel stamps a real mouse's; sway hands the stamps on.
std::uint32_t VirtualInput::Stamp() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // 12 s and 345,678,901 ns give 12345. The cast wraps after about 49.7 days of uptime, so only
  // differences between stamps mean anything.
  return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1'000'000);
}

}  // namespace tb::wlsupport
