#include "gnome_support.h"

#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string_view>

#include "screen_readback.h"
#include "xdg-shell-client-protocol.h"

namespace tb::wlsupport {

using namespace tb::testsupport;

namespace fs = std::filesystem;

namespace {

// The uid and gid that the session's files and processes get when the test is root. The setpriv
// arguments below repeat the number as text, so the two must change together.
constexpr uid_t kUnprivileged = 65534;
// setpriv changes ids and then runs the rest of its command line, so this goes in front of any
// command. --clear-groups drops the supplementary groups that would otherwise be inherited from
// root.
const std::vector<std::string> kAsUnprivileged = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

// False when nothing is at the path yet, so it can be polled while a server starts. An ordinary
// file of that name does not count.
bool SocketAt(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Does nothing unless the test is root: otherwise the session runs as the test's own user, who
// already owns the path. It changes this one path and not what lies below it, so files made later
// need a call of their own.
void HandOver(const std::string& path) {
  if (geteuid() == 0 && chown(path.c_str(), kUnprivileged, kUnprivileged) != 0)
    throw std::runtime_error("cannot hand " + path + " over");
}

// A bus that every user may join: the shell and the services it starts
// run unprivileged, the test (perhaps root) talks to them too.
std::string BusConfig(const std::string& socket, bool services) {
  // EXTERNAL identifies a peer by its uid, and the policy then admits every uid, which lets a root
  // test and an unprivileged shell share the bus. With `services` the bus can also start the
  // installed session services on demand; without it, only programs that connect by themselves
  // appear there.
  return std::string("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:path=") +
         socket + "</listen><auth>EXTERNAL</auth>" + (services ? "<standard_session_servicedirs/>" : "") +
         "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\" eavesdrop=\"true\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
}

// The shell's children that are still copies of it: forked, not yet
// turned into the program they were forked for. (GNOME Shell 43 now and
// then forks a child to start ibus-daemon that hangs before it gets there,
// and the shell waits for it.)
std::vector<pid_t> ForksOf(pid_t shell) { return ChildrenNamed(shell, "gnome-shell"); }

// A compositor may take a client that leaves pings unanswered for hung, so this has to be answered
// as long as the windows live; the pump thread sees to that.
void Ping(void*, xdg_wm_base* wm, std::uint32_t serial) { xdg_wm_base_pong(wm, serial); }
const xdg_wm_base_listener kWmListener = {Ping};

}  // namespace

// A fullscreen window on each output showing the output's part of the
// test pattern, as a desktop's windows would be; it counts the keys it gets.
class GnomeShell::PatternWindows {
 public:
  PatternWindows(const std::string& socket, const std::vector<OutputSpec>& outputs) : outputs_(outputs) {
    dpy_ = wl_display_connect(socket.c_str());
    if (dpy_ == nullptr) throw std::runtime_error("cannot connect to GNOME Shell");
    registry_ = wl_display_get_registry(dpy_);
    static const wl_registry_listener kRegistry = {OnGlobal, [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry_, &kRegistry, this);
    wl_display_roundtrip(dpy_);
    wl_display_roundtrip(dpy_);  // the outputs' places
    if (compositor_ == nullptr || shm_ == nullptr || wm_ == nullptr || seat_ == nullptr)
      throw std::runtime_error("GNOME Shell lacks a global the pattern needs");
    xdg_wm_base_add_listener(wm_, &kWmListener, nullptr);
    // Listeners are filled by name: a newer header lists events of
    // versions never bound here, which stay null.
    static constexpr wl_seat_listener kSeat = [] {
      wl_seat_listener l{};
      l.capabilities = OnCapabilities;
      l.name = [](void*, wl_seat*, const char*) {};
      return l;
    }();
    wl_seat_add_listener(seat_, &kSeat, this);
    for (Window& w : windows_) {
      w.surface = wl_compositor_create_surface(compositor_);
      w.xdg = xdg_wm_base_get_xdg_surface(wm_, w.surface);
      static const xdg_surface_listener kXdg = {OnConfigure};
      xdg_surface_add_listener(w.xdg, &kXdg, &w);
      w.toplevel = xdg_surface_get_toplevel(w.xdg);
      static constexpr xdg_toplevel_listener kToplevel = [] {
        xdg_toplevel_listener l{};
        l.configure = [](void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {};
        l.close = [](void*, xdg_toplevel*) {};
        l.configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {};
        l.wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {};
        return l;
      }();
      xdg_toplevel_add_listener(w.toplevel, &kToplevel, &w);
      xdg_toplevel_set_fullscreen(w.toplevel, w.output);
      wl_surface_commit(w.surface);
    }
    wl_display_roundtrip(dpy_);
    pump_ = std::thread([this] {
      while (!stop_) ReadEvents(dpy_);
    });
  }
  ~PatternWindows() {
    stop_ = true;
    pump_.join();
    for (Window& w : windows_) {
      if (w.toplevel != nullptr) xdg_toplevel_destroy(w.toplevel);
      if (w.xdg != nullptr) xdg_surface_destroy(w.xdg);
      if (w.surface != nullptr) wl_surface_destroy(w.surface);
      if (w.buffer != nullptr) wl_buffer_destroy(w.buffer);
      wl_output_release(w.output);
    }
    if (keyboard_ != nullptr) wl_keyboard_release(keyboard_);
    wl_seat_release(seat_);
    xdg_wm_base_destroy(wm_);
    wl_shm_destroy(shm_);
    wl_compositor_destroy(compositor_);
    wl_registry_destroy(registry_);
    wl_display_roundtrip(dpy_);
    wl_display_disconnect(dpy_);
  }
  int Presses() const { return presses_; }

 private:
  struct Window {
    PatternWindows* owner = nullptr;
    wl_output* output = nullptr;
    int x = 0, y = 0;  // the output's place
    wl_surface* surface = nullptr;
    xdg_surface* xdg = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
  };
  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t) {
    auto& p = *static_cast<PatternWindows*>(data);
    const std::string i = interface;
    const auto bind = [&](const wl_interface* type, std::uint32_t v) { return wl_registry_bind(registry, name, type, v); };
    if (i == wl_compositor_interface.name) p.compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    if (i == wl_shm_interface.name) p.shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    if (i == xdg_wm_base_interface.name) p.wm_ = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
    if (i == wl_seat_interface.name && p.seat_ == nullptr) p.seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    if (i == wl_output_interface.name) {
      p.windows_.push_back({&p});
      Window& w = p.windows_.back();
      w.output = static_cast<wl_output*>(bind(&wl_output_interface, 3));
      static constexpr wl_output_listener kOutput = [] {
        wl_output_listener l{};
        l.geometry = [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
                        std::int32_t, const char*, const char*, std::int32_t) {
          static_cast<Window*>(data)->x = x;
          static_cast<Window*>(data)->y = y;
        };
        l.mode = [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {};
        l.done = [](void*, wl_output*) {};
        l.scale = [](void*, wl_output*, std::int32_t) {};
        return l;
      }();
      wl_output_add_listener(w.output, &kOutput, &w);
    }
  }
  static void OnConfigure(void* data, xdg_surface* xdg, std::uint32_t serial) {
    Window& w = *static_cast<Window*>(data);
    xdg_surface_ack_configure(xdg, serial);
    if (w.buffer == nullptr) w.owner->Paint(w);
  }
  // The output's part of the pattern, at its scale.
  void Paint(Window& w) {
    const OutputSpec* shown = nullptr;
    for (const OutputSpec& o : outputs_)
      if (o.x * o.scale == w.x && o.y * o.scale == w.y) shown = &o;
    if (shown == nullptr) return;
    const int s = shown->scale, width = shown->w * s, height = shown->h * s, stride = width * 4;
    const std::size_t bytes = static_cast<std::size_t>(stride) * height;
    const int fd = memfd_create("pattern", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) throw std::runtime_error("no memory");
    auto* pixels = static_cast<std::uint32_t*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels[static_cast<std::size_t>(y) * width + x] = PatternColor(shown->x * s + x, shown->y * s + y);
    munmap(pixels, bytes);
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(bytes));
    w.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_set_buffer_scale(w.surface, s);
    wl_surface_attach(w.surface, w.buffer, 0, 0);
    wl_surface_damage_buffer(w.surface, 0, 0, width, height);
    wl_surface_commit(w.surface);
  }
  static void OnCapabilities(void* data, wl_seat*, std::uint32_t caps) {
    auto& p = *static_cast<PatternWindows*>(data);
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) == 0 || p.keyboard_ != nullptr) return;
    p.keyboard_ = CountKeyPresses(p.seat_, p.presses_);
  }

  const std::vector<OutputSpec>& outputs_;
  wl_display* dpy_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  xdg_wm_base* wm_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  // A deque, because push_back leaves references to earlier elements valid; a vector could move
  // the windows that listeners already point to.
  std::deque<Window> windows_;
  // Written by the pump thread and read by the test's, hence atomic.
  std::atomic<int> presses_ = 0;
  std::atomic<bool> stop_{false};
  std::thread pump_;
};


GnomeShell::GnomeShell(GnomeOptions options) : Compositor({}) {
  for (int i = 0; i < options.outputs; ++i)
    outputs_.push_back({i * options.width, 0, options.width, options.height, options.scale});
  dir_ = MakeTempDir("/tmp/tilebounce-gnome-");
  run_dir_ = dir_ + "/run";
  home_ = dir_ + "/home";
  shots_ = dir_ + "/shots";
  for (const std::string& d : {run_dir_, home_, shots_}) {
    fs::create_directory(d);
    HandOver(d);
  }
  chmod(run_dir_.c_str(), 0700);
  if (options.scale != 1) WriteMonitorsConfig();
  const bool root = geteuid() == 0;
  const std::vector<std::string> as_user = root ? kAsUnprivileged : std::vector<std::string>{};
  // Our programs where the session's user may run them, side by side as
  // installed.
  for (const auto& [from, to] : {std::pair{TILEBOUNCE_BIN, "/tilebounce"}, std::pair{TILEBOUNCE_IDLE_BIN, "/tilebounce-idle"}}) {
    fs::copy_file(from, dir_ + to);
    chmod((dir_ + to).c_str(), 0755);
  }

  socket_ = "gnome-test";
  bus_address_ = "unix:path=" + run_dir_ + "/bus";
  system_bus_address_ = "unix:path=" + run_dir_ + "/system-bus";
  // What the shell, and every service the session bus starts, run with:
  // the portals among them reach the shell through WAYLAND_DISPLAY.
  const std::vector<std::string> env = {
      "env", "-i", "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + home_, "XDG_RUNTIME_DIR=" + run_dir_,
      "XDG_CURRENT_DESKTOP=GNOME", "XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=" + socket_,
      "DBUS_SESSION_BUS_ADDRESS=" + bus_address_, "DBUS_SYSTEM_BUS_ADDRESS=" + system_bus_address_};
  const auto command = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = as_user;
    argv.insert(argv.end(), env.begin(), env.end());
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  };
  // Two buses of its own: the shell looks for logind on the system bus
  // where the machine has seats, and must not find the machine's.
  for (const auto& [name, services] : {std::pair{"system-bus", false}, std::pair{"bus", true}}) {
    const std::string config = dir_ + "/" + name + ".conf";
    WriteFile(config, BusConfig(run_dir_ + "/" + name, services));
    chmod(config.c_str(), 0644);
    auto& bus = services ? session_bus_ : system_bus_;
    bus = std::make_unique<Process>(command({"dbus-daemon", "--nofork", "--config-file=" + config}),
                                    std::vector<std::string>{}, /*quiet=*/true);
    if (!WaitUntil([&] { return SocketAt(run_dir_ + "/" + name); }, 15000ms, 10ms))
      throw std::runtime_error("a bus did not start");
  }
  // No banners over the pattern, no animations between frames.
  for (const auto& [schema, key] : {std::pair{"org.gnome.desktop.notifications", "show-banners"},
                                    std::pair{"org.gnome.desktop.interface", "enable-animations"}}) {
    Process set(command({"gsettings", "set", schema, key, "false"}), {}, /*quiet=*/true);
    if (set.WaitExit(30000ms) != 0) throw std::runtime_error("gsettings failed");
  }

  std::vector<std::string> shell = {"gnome-shell", "--headless", "--unsafe-mode", "--wayland", "--no-x11",
                                    "--wayland-display", socket_};
  for (const OutputSpec& o : outputs_) {
    shell.push_back("--virtual-monitor");
    shell.push_back(std::to_string(o.w * o.scale) + "x" + std::to_string(o.h * o.scale));
  }
  shell_ = std::make_unique<Process>(command(shell), std::vector<std::string>{}, /*quiet=*/false, dir_ + "/shell.log");

  bus_ = OpenBusAt(bus_address_);
  if (!bus_) throw std::runtime_error("cannot join the session bus");
  sd_bus* raw = bus_.get();
  // Ready once the shell answers on the bus, each look at it short: a
  // shell that hangs must not hold the look. A fork of it that has not
  // become another program within a second hangs: ended, it frees the shell.
  sd_bus_set_method_call_timeout(raw, 500 * 1000);
  std::map<pid_t, std::chrono::steady_clock::time_point> forks_seen;
  const auto free_hung_forks = [&] {
    const auto now = std::chrono::steady_clock::now();
    for (const pid_t fork : ForksOf(shell_->Pid())) {
      const auto seen = forks_seen.try_emplace(fork, now).first->second;
      if (now - seen > 1s) kill(fork, SIGKILL);
    }
  };
  const bool ready = WaitUntil(
      [&] {
        if (!shell_->Running()) return true;
        free_hung_forks();
        int active = 0;
        return SocketAt(Socket()) && sd_bus_get_property_trivial(raw, "org.gnome.Shell", "/org/gnome/Shell",
                                                                  "org.gnome.Shell", "OverviewActive", nullptr, 'b',
                                                                  &active) >= 0;
      },
      60000ms, 100ms);
  if (!ready || !shell_->Running()) throw std::runtime_error("GNOME Shell did not start");
  sd_bus_set_method_call_timeout(raw, 20 * 1000 * 1000);
  if (!options.screenshots.empty())
    Call("org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore",
         "org.freedesktop.impl.portal.PermissionStore", "SetPermission", "sbssas", "screenshot", 1, "screenshot", "",
         1, options.screenshots.c_str());
  // Its seat has a keyboard and a pointer only while a remote-desktop
  // session is on, and takes each first event as focus: one of each now.
  // The shell may still be starting (or held by a hung fork of its own),
  // so it is asked again, each time briefly, as at its start.
  sd_bus_message* reply = nullptr;
  sd_bus_set_method_call_timeout(raw, 2 * 1000 * 1000);
  const bool created = WaitUntil(
      [&] {
        free_hung_forks();
        return shell_->Running() &&
               sd_bus_call_method(raw, "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                                  "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr, &reply, "") >= 0;
      },
      60000ms, 100ms);
  sd_bus_set_method_call_timeout(raw, 20 * 1000 * 1000);
  if (!created) throw std::runtime_error("no remote-desktop session");
  const MessagePtr session(reply);
  const char* path = nullptr;
  sd_bus_message_read(reply, "o", &path);
  remote_session_ = path != nullptr ? path : "";
  Call("org.gnome.Mutter.RemoteDesktop", remote_session_.c_str(), "org.gnome.Mutter.RemoteDesktop.Session", "Start", "");
  pattern_ = std::make_unique<PatternWindows>(Socket(), outputs_);
  Key(KEY_LEFTSHIFT);
  MoveBy(1, 1);
  // The shell ends its start-up with the overview's own animation, which
  // leaving the overview before then cuts short: GNOME 48 then counts
  // itself as starting for good, and covers the other outputs with its
  // background. So the overview is left once the start-up is over.
  const auto started_up = [this] { return Eval("Main.layoutManager._startingUp") == "false"; };
  if (!WaitUntil(started_up, 60000ms, 50ms)) throw std::runtime_error("GNOME Shell does not end its start-up");
  // The shell may go back to the overview as its start-up ends.
  const auto overview_left = [this] {
    int active = 1;
    if (sd_bus_get_property_trivial(bus_.get(), "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell",
                                    "OverviewActive", nullptr, 'b', &active) >= 0 && active)
      sd_bus_set_property(bus_.get(), "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "OverviewActive",
                          nullptr, "b", 0);
    return !active;
  };
  for (int i = 0; i < options.outputs; ++i)
    if (!WaitUntil([&, i] { return overview_left() && PatternShows(*this, i); }, 20000ms, 100ms))
      throw std::runtime_error("GNOME Shell does not show the pattern on output " + std::to_string(i));
}

std::optional<std::string> GnomeShell::Eval(const std::string& script) const {
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call_method(bus_.get(), "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                                   nullptr, &reply, "s", script.c_str());
  const MessagePtr answer(reply);
  int ok = 0;
  const char* result = nullptr;
  if (r < 0 || sd_bus_message_read(reply, "bs", &ok, &result) < 0 || !ok || result == nullptr) return std::nullopt;
  return std::string(result);
}

bool GnomeShell::ServesNotifications() const {
  return BusNameHasOwner(bus_.get(), "org.freedesktop.Notifications");
}

int GnomeShell::NoticesTitled(const std::string& title) const {
  std::string quoted = "\"";
  for (const char ch : title) {
    if (ch == '"' || ch == '\\') quoted += '\\';
    quoted += ch;
  }
  quoted += '"';
  const auto count = Eval("Main.messageTray.getSources().reduce((n, s) => n + s.notifications.filter(x => x.title === " +
                          quoted + ").length, 0)");
  return count ? std::atoi(count->c_str()) : 0;
}

bool GnomeShell::ShowOverview() {
  sd_bus_set_property(bus_.get(), "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "OverviewActive", nullptr,
                      "b", 1);
  return WaitUntil(
      [this] {
        int active = 0;
        return sd_bus_get_property_trivial(bus_.get(), "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell",
                                           "OverviewActive", nullptr, 'b', &active) >= 0 &&
               active;
      },
      Patience(), 20ms);
}

// The order matters: the windows' clean-up talks to the shell and uses outputs_, so they go first;
// the shell goes before the buses it is connected to; the directory goes last, when these
// processes no longer use it. The error code keeps a failed removal from throwing out of a
// destructor.
GnomeShell::~GnomeShell() {
  pattern_.reset();
  bus_.reset();
  shell_.reset();
  session_bus_.reset();
  system_bus_.reset();
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

void GnomeShell::Call(const char* dest, const char* path, const char* iface, const char* method, const char* types,
                      ...) {
  sd_bus_message* m = nullptr;
  int r = sd_bus_message_new_method_call(bus_.get(), &m, dest, path, iface, method);
  const MessagePtr call(m);
  if (r >= 0 && *types != '\0') {
    va_list args;
    va_start(args, types);
    r = sd_bus_message_appendv(m, types, args);
    va_end(args);
  }
  BusError error;
  if (r >= 0) r = sd_bus_call(bus_.get(), m, 0, error.get(), nullptr);
  if (r < 0)
    throw std::runtime_error(std::string(method) + " failed: " +
                             (*error.Message() != '\0' ? error.Message() : std::strerror(-r)));
}

// WAYLAND_DISPLAY is a bare name that clients look up in XDG_RUNTIME_DIR, so the two belong
// together. The other paths match the shell's own, so a client shares its settings and its session
// bus.
std::vector<std::string> GnomeShell::ClientEnv() const {
  return {"XDG_RUNTIME_DIR=" + run_dir_, "WAYLAND_DISPLAY=" + socket_, "DISPLAY=", "HOME=" + home_,
          "DBUS_SESSION_BUS_ADDRESS=" + bus_address_, "XDG_CURRENT_DESKTOP=GNOME"};
}

// `program` names one of the copies the constructor put into dir_. Only the user is changed here;
// the environment has to come from ClientEnv.
std::vector<std::string> GnomeShell::Command(const std::string& program) const {
  std::vector<std::string> argv = geteuid() == 0 ? kAsUnprivileged : std::vector<std::string>{};
  argv.push_back(dir_ + "/" + program);
  return argv;
}

// `index` is not checked and must be that of an existing output. The area is given in logical
// pixels.
std::optional<Capture> GnomeShell::Grab(int index) const {
  const OutputSpec& o = outputs_[static_cast<std::size_t>(index)];
  return GrabArea(o.x, o.y, o.w, o.h);
}

// The monitors' scales, as GNOME keeps them in the user's settings: its
// virtual monitors are Meta-0, Meta-1, ..., side by side.
void GnomeShell::WriteMonitorsConfig() {
  std::string xml = "<monitors version=\"2\"><configuration>";
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const OutputSpec& o = outputs_[i];
    char serial[24];
    // The serial is hexadecimal with at least two digits: output 0 gives 0x00, output 10 gives
    // 0x0a. The shell applies a stored configuration only if its monitors match the real ones, so
    // connector, vendor, product and serial must be just what it reports.
    std::snprintf(serial, sizeof serial, "0x%02zx", i);
    // Position and mode are in real pixels, as Paint expects them: at scale 2, x = 640 is written
    // as 1280.
    xml += "<logicalmonitor><x>" + std::to_string(o.x * o.scale) + "</x><y>" + std::to_string(o.y * o.scale) +
           "</y><scale>" + std::to_string(o.scale) + "</scale>" + (i == 0 ? "<primary>yes</primary>" : "") +
           "<monitor><monitorspec><connector>Meta-" + std::to_string(i) +
           "</connector><vendor>MetaVendor</vendor><product>MetaVirtualMonitor</product><serial>" + serial +
           "</serial></monitorspec><mode><width>" + std::to_string(o.w * o.scale) + "</width><height>" +
           std::to_string(o.h * o.scale) + "</height><rate>60.000</rate></mode></monitor></logicalmonitor>";
  }
  xml += "</configuration></monitors>\n";
  const std::string config = home_ + "/.config";
  fs::create_directories(config);
  WriteFile(config + "/monitors.xml", xml);
  // The home directory was handed over before these existed, so they still belong to the test's
  // user. The session must be able to write its other settings into .config as well.
  HandOver(config);
  HandOver(config + "/monitors.xml");
}

// The shell paints a screenshot there and then, between two of its
// frames, with its actors laid out as at the last frame: a surface that
// changed size since (a tile's part that grows or shrinks at an output's
// edge) is painted squeezed into its old size, which no frame on the
// screen ever shows. So the script lays the stage out, as each frame
// does before it paints, and takes the screenshot in the same turn of
// the shell's loop, with no client's commit in between. The area is in
// logical pixels, scaled to the stage's as the shell's own screenshot
// service does. The picture is written to a file of its own and moved to
// `file` once complete.
std::optional<Capture> GnomeShell::GrabArea(int x, int y, int w, int h) const {
  const std::string file = shots_ + "/grab" + std::to_string(++grabs_) + ".png";
  const std::string part = file + ".part";
  const std::string script =
      "(() => { const {Gio, Shell, St} = imports.gi;"
      " const k = St.ThemeContext.get_for_stage(global.stage).scale_factor;"
      " global.stage.get_children().forEach(a => a.get_allocation_box());"
      " const part = Gio.File.new_for_path('" + part + "');"
      " const stream = part.replace(null, false, Gio.FileCreateFlags.NONE, null);"
      " const shot = new Shell.Screenshot();"
      " shot.screenshot_area(k * " + std::to_string(x) + ", k * " + std::to_string(y) + ", k * " + std::to_string(w) +
      ", k * " + std::to_string(h) + ", stream, (o, result) => {"
      "  let done = false; try { done = !!shot.screenshot_area_finish(result); } catch (e) {}"
      "  stream.close(null);"
      "  if (done) part.move(Gio.File.new_for_path('" + file + "'), Gio.FileCopyFlags.OVERWRITE, null, null); });"
      " return true; })()";
  if (Eval(script) != "true") return std::nullopt;
  if (!WaitUntil([&] { return fs::exists(file); }, Patience(), 2ms)) {
    unlink(part.c_str());
    return std::nullopt;
  }
  auto picture = ReadPng(file);
  unlink(file.c_str());
  return picture;
}

// The count follows the events as the pump thread reads them, so it may lag behind a Key call that
// has just returned; wait for the expected number.
int GnomeShell::PatternKeyPresses() const { return pattern_->Presses(); }

// `key` is an evdev code, such as KEY_LEFTSHIFT. Press and release are two calls, each answered
// before the next is sent, so they arrive in order and the key is not left held.
void GnomeShell::Key(std::uint32_t key) {
  const char* s = remote_session_.c_str();
  const char* i = "org.gnome.Mutter.RemoteDesktop.Session";
  Call("org.gnome.Mutter.RemoteDesktop", s, i, "NotifyKeyboardKeycode", "ub", key, 1);
  Call("org.gnome.Mutter.RemoteDesktop", s, i, "NotifyKeyboardKeycode", "ub", key, 0);
}

void GnomeShell::KeyWith(std::uint32_t modifier, std::uint32_t key) {
  const char* s = remote_session_.c_str();
  const char* i = "org.gnome.Mutter.RemoteDesktop.Session";
  Call("org.gnome.Mutter.RemoteDesktop", s, i, "NotifyKeyboardKeycode", "ub", modifier, 1);
  Key(key);
  Call("org.gnome.Mutter.RemoteDesktop", s, i, "NotifyKeyboardKeycode", "ub", modifier, 0);
}

// The method takes the button as a signed integer, hence the cast: "i" must be matched by an int.
void GnomeShell::Click(std::uint32_t button) {
  const char* s = remote_session_.c_str();
  const char* i = "org.gnome.Mutter.RemoteDesktop.Session";
  Call("org.gnome.Mutter.RemoteDesktop", s, i, "NotifyPointerButton", "ib", static_cast<int>(button), 1);
  Call("org.gnome.Mutter.RemoteDesktop", s, i, "NotifyPointerButton", "ib", static_cast<int>(button), 0);
}

// The motion is relative to wherever the pointer is, so the result depends on the moves before it.
void GnomeShell::MoveBy(double dx, double dy) {
  Call("org.gnome.Mutter.RemoteDesktop", remote_session_.c_str(), "org.gnome.Mutter.RemoteDesktop.Session",
       "NotifyPointerMotionRelative", "dd", dx, dy);
}

// "ui" wants an unsigned and then a signed value, which is why the first is written 0U.
void GnomeShell::Wheel() {
  Call("org.gnome.Mutter.RemoteDesktop", remote_session_.c_str(), "org.gnome.Mutter.RemoteDesktop.Session",
       "NotifyPointerAxisDiscrete", "ui", 0U, 1);
}

}  // namespace tb::wlsupport
