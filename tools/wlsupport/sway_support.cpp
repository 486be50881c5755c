#include "sway_support.h"

#include <linux/input-event-codes.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <poll.h>
#include <sys/mman.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace tb::wltest {

namespace fs = std::filesystem;

namespace {

constexpr uid_t kUnprivileged = 65534;

std::string MakeTempDir() {
  std::string path = "/tmp/tilebounce-sway-XXXXXX";
  if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  chmod(path.c_str(), 0755);
  return path;
}

void WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

}  // namespace

Sway::Sway(std::vector<OutputSpec> outputs) : outputs_(std::move(outputs)) {
  dir_ = MakeTempDir();
  run_dir_ = dir_ + "/run";
  fs::create_directory(run_dir_);
  chmod(run_dir_.c_str(), 0700);
  const bool root = geteuid() == 0;
  if (root && chown(run_dir_.c_str(), kUnprivileged, kUnprivileged) != 0)
    throw std::runtime_error("cannot hand the runtime directory over");

  std::string config = "default_border none\nfocus_follows_mouse no\n";
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const OutputSpec& o = outputs_[i];
    const std::string picture = dir_ + "/output" + std::to_string(i + 1) + ".ppm";
    const int s = o.scale;
    xtest::WritePpm(picture, o.w * s, o.h * s,
                    [&o, s](int x, int y) { return xtest::PatternColor(o.x * s + x, o.y * s + y); });
    chmod(picture.c_str(), 0644);
    const bool turned = o.transform.ends_with("90") || o.transform.ends_with("270");
    const int mode_w = (turned ? o.h : o.w) * s, mode_h = (turned ? o.w : o.h) * s;
    config += "output " + o.Name(static_cast<int>(i)) + " mode " + std::to_string(mode_w) + "x" +
              std::to_string(mode_h) + " scale " + std::to_string(s) + " transform " + o.transform +
              " position " + std::to_string(o.x) + " " + std::to_string(o.y) + " bg " + picture +
              " stretch\n";
  }
  WriteFile(dir_ + "/config", config);
  chmod((dir_ + "/config").c_str(), 0644);

  std::vector<std::string> argv;
  if (root) argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  const std::vector<std::string> env = {
      "env", "-i", "XDG_RUNTIME_DIR=" + run_dir_, "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
      "WLR_LIBINPUT_NO_DEVICES=1", "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs_.size()),
      "sway", "-c", dir_ + "/config"};
  argv.insert(argv.end(), env.begin(), env.end());
  server_ = std::make_unique<Process>(argv, std::vector<std::string>{}, /*quiet=*/true);

  const bool socket_up = xtest::WaitUntil(
      [this] {
        for (const auto& entry : fs::directory_iterator(run_dir_)) {
          const std::string name = entry.path().filename();
          if (name.rfind("wayland-", 0) == 0 && entry.is_socket()) {
            socket_ = name;
            return true;
          }
        }
        return false;
      },
      15000ms, 20ms);
  if (!socket_up) throw std::runtime_error("sway did not start");
  for (int i = 0; i < static_cast<int>(outputs_.size()); ++i)
    if (!xtest::WaitUntil([this, i] { return PatternShows(*this, i); }, 15000ms, 50ms))
      throw std::runtime_error("sway does not show the wallpaper on " + outputs_[i].Name(i));
}

Sway::~Sway() {
  server_.reset();
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

int Sway::LayoutWidth() const {
  int w = 0;
  for (const auto& o : outputs_) w = std::max(w, o.x + o.w);
  return w;
}

int Sway::LayoutHeight() const {
  int h = 0;
  for (const auto& o : outputs_) h = std::max(h, o.y + o.h);
  return h;
}

std::vector<std::string> Sway::ClientEnv() const {
  return {"XDG_RUNTIME_DIR=" + run_dir_, "WAYLAND_DISPLAY=" + socket_, "DISPLAY="};
}

std::optional<Capture> Sway::Grab(int index, bool with_cursor) const {
  const std::string path = dir_ + "/grab.ppm";
  std::vector<std::string> argv = {"grim", "-t", "ppm", "-o", outputs_[static_cast<std::size_t>(index)].Name(index)};
  if (with_cursor) argv.push_back("-c");
  argv.push_back(path);
  Process grim(argv, ClientEnv(), /*quiet=*/true);
  if (grim.WaitExit(10000ms) != 0) return std::nullopt;
  return xtest::ReadPpm(path);
}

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

// wtype makes a new virtual keyboard each time; the compositor may pass
// the key on before a client has bound that keyboard, so wait first.
void Sway::TypeKey(const std::string& key) const {
  Process wtype({"wtype", "-s", "200", "-k", key}, ClientEnv(), /*quiet=*/true);
  wtype.WaitExit(10000ms);
}

bool CoverShows(const Sway& sway, int index) {
  const auto frame = sway.Grab(index);
  if (!frame) return false;
  for (int x = 0; x < frame->Width(); ++x)
    if (frame->Pixel(x, 0) != 0) return false;
  return true;
}

int PatternMismatches(const Sway& sway, int index) {
  const auto frame = sway.Grab(index);
  const OutputSpec& o = sway.Outputs()[static_cast<std::size_t>(index)];
  const int s = o.scale, w = o.w * s, h = o.h * s;
  if (!frame || frame->Width() != w || frame->Height() != h) return w * h;
  int bad = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (frame->Pixel(x, y) != xtest::PatternColor(o.x * s + x, o.y * s + y)) ++bad;
  return bad;
}

bool PatternShows(const Sway& sway, int index) { return PatternMismatches(sway, index) <= kCursorArea; }

std::unique_ptr<Process> StartSaver(const Sway& sway, const std::vector<std::string>& args,
                                    const std::vector<std::string>& extra_env) {
  std::vector<std::string> argv = {TILEBOUNCE_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = sway.ClientEnv();
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  return std::make_unique<Process>(argv, env);
}

namespace {

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
  if (std::string(interface) == zwlr_virtual_pointer_manager_v1_interface.name)
    *static_cast<zwlr_virtual_pointer_manager_v1**>(data) = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

}  // namespace

VirtualPointer::VirtualPointer(const Sway& sway) : sway_(sway) {
  dpy_ = wl_display_connect(sway.Socket().c_str());
  if (dpy_ == nullptr) throw std::runtime_error("cannot connect to sway");
  wl_registry* registry = wl_display_get_registry(dpy_);
  wl_registry_add_listener(registry, &kRegistryListener, &manager_);
  wl_display_roundtrip(dpy_);
  wl_registry_destroy(registry);
  if (manager_ == nullptr) throw std::runtime_error("sway offers no virtual pointer");
  pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, nullptr);
  wl_display_roundtrip(dpy_);
}

VirtualPointer::~VirtualPointer() {
  zwlr_virtual_pointer_v1_destroy(pointer_);
  zwlr_virtual_pointer_manager_v1_destroy(manager_);
  wl_display_roundtrip(dpy_);
  wl_display_disconnect(dpy_);
}

void VirtualPointer::MoveTo(int x, int y) {
  zwlr_virtual_pointer_v1_motion_absolute(pointer_, time_++, static_cast<std::uint32_t>(x),
                                          static_cast<std::uint32_t>(y),
                                          static_cast<std::uint32_t>(sway_.LayoutWidth()),
                                          static_cast<std::uint32_t>(sway_.LayoutHeight()));
  Send();
}

void VirtualPointer::Click(int button) {
  const std::uint32_t code = button == 1 ? BTN_LEFT : button == 2 ? BTN_MIDDLE : BTN_RIGHT;
  zwlr_virtual_pointer_v1_button(pointer_, time_++, code, WL_POINTER_BUTTON_STATE_PRESSED);
  zwlr_virtual_pointer_v1_frame(pointer_);
  zwlr_virtual_pointer_v1_button(pointer_, time_++, code, WL_POINTER_BUTTON_STATE_RELEASED);
  Send();
}

void VirtualPointer::Send() {
  zwlr_virtual_pointer_v1_frame(pointer_);
  wl_display_roundtrip(dpy_);
}

namespace {

void WitnessGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                   std::uint32_t) {
  auto bind = [&](const wl_interface* i, std::uint32_t v) { return wl_registry_bind(registry, name, i, v); };
  auto* w = static_cast<void**>(data);  // compositor, shm, seat, wm_base
  const std::string i = interface;
  if (i == wl_compositor_interface.name) w[0] = bind(&wl_compositor_interface, 4);
  if (i == wl_shm_interface.name) w[1] = bind(&wl_shm_interface, 1);
  if (i == wl_seat_interface.name && w[2] == nullptr) w[2] = bind(&wl_seat_interface, 5);
  if (i == xdg_wm_base_interface.name) w[3] = bind(&xdg_wm_base_interface, 1);
}
const wl_registry_listener kWitnessRegistry = {WitnessGlobal, GlobalRemove};

void Ping(void*, xdg_wm_base* wm, std::uint32_t serial) { xdg_wm_base_pong(wm, serial); }
const xdg_wm_base_listener kWmListener = {Ping};
void SurfaceConfigure(void*, xdg_surface* s, std::uint32_t serial) { xdg_surface_ack_configure(s, serial); }
const xdg_surface_listener kXdgSurfaceListener = {SurfaceConfigure};
void ToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void ToplevelClose(void*, xdg_toplevel*) {}
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                 ToplevelCapabilities};
void SeatCaps(void* data, wl_seat*, std::uint32_t caps) { static_cast<KeyWitness*>(data)->OnCapabilities(caps); }
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kWitnessSeat = {SeatCaps, SeatName};

using WitnessKeys = KeyWitness::KeysSeen;
void Keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); }
void Enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void Leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void Key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state) {
  if (state == WL_KEYBOARD_KEY_STATE_PRESSED) ++static_cast<WitnessKeys*>(data)->presses;
}
void Modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void Repeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener kWitnessKeyboard = {Keymap, Enter, Leave, Key, Modifiers, Repeat};

}  // namespace

KeyWitness::KeyWitness(const Sway& sway) {
  dpy_ = wl_display_connect(sway.Socket().c_str());
  if (dpy_ == nullptr) throw std::runtime_error("cannot connect to sway");
  void* globals[4] = {};
  wl_registry* registry = wl_display_get_registry(dpy_);
  wl_registry_add_listener(registry, &kWitnessRegistry, globals);
  wl_display_roundtrip(dpy_);
  wl_registry_destroy(registry);
  compositor_ = static_cast<wl_compositor*>(globals[0]);
  shm_ = static_cast<wl_shm*>(globals[1]);
  seat_ = static_cast<wl_seat*>(globals[2]);
  wm_ = static_cast<xdg_wm_base*>(globals[3]);
  if (!compositor_ || !shm_ || !seat_ || !wm_) throw std::runtime_error("sway lacks a global");
  xdg_wm_base_add_listener(wm_, &kWmListener, nullptr);
  wl_seat_add_listener(seat_, &kWitnessSeat, this);
  surface_ = wl_compositor_create_surface(compositor_);
  xdg_surface_ = xdg_wm_base_get_xdg_surface(wm_, surface_);
  xdg_surface_add_listener(xdg_surface_, &kXdgSurfaceListener, nullptr);
  toplevel_ = xdg_surface_get_toplevel(xdg_surface_);
  xdg_toplevel_add_listener(toplevel_, &kToplevelListener, nullptr);
  wl_surface_commit(surface_);
  wl_display_roundtrip(dpy_);
  // A small grey picture; the window is tiled to its place by sway.
  constexpr int kW = 64, kH = 64;
  const int fd = memfd_create("witness", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, kW * kH * 4) != 0) throw std::runtime_error("no memory");
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, kW * kH * 4);
  buffer_ = wl_shm_pool_create_buffer(pool, 0, kW, kH, kW * 4, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_surface_attach(surface_, buffer_, 0, 0);
  wl_surface_commit(surface_);
  wl_display_roundtrip(dpy_);
  pump_ = std::thread([this] {
    while (!stop_) Pump();
  });
}

KeyWitness::~KeyWitness() {
  stop_ = true;
  pump_.join();
  xdg_toplevel_destroy(toplevel_);
  xdg_surface_destroy(xdg_surface_);
  wl_surface_destroy(surface_);
  wl_buffer_destroy(buffer_);
  if (keyboard_ != nullptr) wl_keyboard_release(keyboard_);
  xdg_wm_base_destroy(wm_);
  wl_seat_destroy(seat_);
  wl_shm_destroy(shm_);
  wl_compositor_destroy(compositor_);
  wl_display_roundtrip(dpy_);
  wl_display_disconnect(dpy_);
}

void KeyWitness::OnCapabilities(std::uint32_t caps) {
  const bool has = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (has && keyboard_ == nullptr) {
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &kWitnessKeyboard, &seen_);
  } else if (!has && keyboard_ != nullptr) {
    wl_keyboard_release(keyboard_);
    keyboard_ = nullptr;
  }
}

// Reads and handles what has come, waiting at most 20 ms for it.
void KeyWitness::Pump() {
  while (wl_display_prepare_read(dpy_) != 0) wl_display_dispatch_pending(dpy_);
  wl_display_flush(dpy_);
  pollfd p{wl_display_get_fd(dpy_), POLLIN, 0};
  if (poll(&p, 1, 20) > 0)
    wl_display_read_events(dpy_);
  else
    wl_display_cancel_read(dpy_);
  wl_display_dispatch_pending(dpy_);
}




}  // namespace tb::wltest
