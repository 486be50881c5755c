/*
 * Starts a private session bus and a copy of KWin on it, paints the test pattern on its outputs
 * and reads the screen back. The constructor first decides how the screen can be read: through
 * KWin's screenshot interface, or, where WhyKWinServesNoScreenshots gives a reason, from an Xvfb
 * that KWin nests on. From then on host_ records that choice, and output names, Grab and GrabArea
 * branch on it. The pattern comes from Wallpaper, a Wayland client inside this process with its
 * own thread. FakeInput is a separate connection, opened on a KWin that is already running.
 */
#include "kwin_support.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "fake-input-client-protocol.h"
#include "screen_readback.h"
// The layer-shell protocol names an argument "namespace".
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
// Xlib last: its macros (None, Status, ...) would shadow names above.
#include "x_pictures.h"
#include "xvfb_support.h"

namespace tb::wlsupport {

using namespace tb::testsupport;

namespace fs = std::filesystem;

namespace {

// Where Debian installs KWin. The installed binary carries a file
// capability (cap_sys_resource) that a container's bounding set may lack,
// so exec fails there; a copy carries none.
constexpr const char* kKWinBinary = "/usr/bin/kwin_wayland";

// A path that does not exist yet gives false, so this can be polled while a server starts; a plain
// file there does not count.
bool SocketAt(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

// The test pattern on the background layer of each output, as a
// wallpaper would be: a layer surface per output, its picture at the
// output's scale. Its connection is served on a thread of its own.
class KWin::Wallpaper {
 public:
  // Keeps a reference to `outputs`, which must therefore outlive this object; the prefix is copied
  // in.
  Wallpaper(const std::string& socket, const std::vector<OutputSpec>& outputs, std::string output_prefix)
      : outputs_(outputs), prefix_(std::move(output_prefix)) {
    dpy_ = wl_display_connect(socket.c_str());
    if (dpy_ == nullptr) throw std::runtime_error("cannot connect to KWin");
    registry_ = wl_display_get_registry(dpy_);
    // Static because libwayland keeps the pointer to the listener, not a copy, and calls through
    // it after this scope ends.
    static const wl_registry_listener kRegistry = {OnGlobal, [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry_, &kRegistry, this);
    // OnGlobal binds the outputs during the first roundtrip, so their own events, the names among
    // them, can only be counted on after a second one.
    wl_display_roundtrip(dpy_);  // the globals
    wl_display_roundtrip(dpy_);  // the outputs' names
    if (compositor_ == nullptr || shm_ == nullptr || layer_shell_ == nullptr)
      throw std::runtime_error("KWin lacks a global the wallpaper needs");
    for (Layer& l : layers_) {
      // An output whose name matched nothing gets no surface: Paint uses the index to look up the
      // output's size and place.
      if (l.index < 0) continue;
      l.surface = wl_compositor_create_surface(compositor_);
      l.layer = zwlr_layer_shell_v1_get_layer_surface(layer_shell_, l.surface, l.output,
                                                      ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "wallpaper");
      static const zwlr_layer_surface_v1_listener kLayer = {OnConfigure, [](void*, zwlr_layer_surface_v1*) {}};
      zwlr_layer_surface_v1_add_listener(l.layer, &kLayer, &l);
      zwlr_layer_surface_v1_set_anchor(l.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                    ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
      // With -1 the surface reaches the output's edges even where a panel has reserved space, so
      // the whole pattern is laid out.
      zwlr_layer_surface_v1_set_exclusive_zone(l.layer, -1);
      // The first commit carries no buffer, as layer-shell demands: it asks for a configure event,
      // and Paint attaches the picture in answer to that.
      wl_surface_commit(l.surface);
    }
    // Configure events that arrive by now are painted on this thread; from the next statement on,
    // the pump thread handles them and owns the layers' state until it is joined.
    wl_display_roundtrip(dpy_);
    pump_ = std::thread([this] {
      while (!stop_) ReadEvents(dpy_);
    });
  }
  // The pump is joined before anything is destroyed, since its callbacks use the layers and the
  // connection. Layers skipped for want of an index have null surfaces, hence the checks; the
  // connection closes last, after the objects on it.
  ~Wallpaper() {
    stop_ = true;
    pump_.join();
    for (Layer& l : layers_) {
      if (l.layer != nullptr) zwlr_layer_surface_v1_destroy(l.layer);
      if (l.surface != nullptr) wl_surface_destroy(l.surface);
      if (l.buffer != nullptr) wl_buffer_destroy(l.buffer);
      wl_output_release(l.output);
    }
    zwlr_layer_shell_v1_destroy(layer_shell_);
    wl_shm_destroy(shm_);
    wl_compositor_destroy(compositor_);
    wl_registry_destroy(registry_);
    wl_display_disconnect(dpy_);
  }

 private:
  // State for one output. Its address is the user data of the output's and the layer surface's
  // listeners, so a Layer must not move once it is made.
  struct Layer {
    Wallpaper* owner = nullptr;
    int index = -1;  // of the output in the layout
    wl_output* output = nullptr;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    wl_buffer* buffer = nullptr;
  };

  // Called for each global KWin announces. The compositor is bound at version 4 because Paint
  // damages in buffer coordinates, a request of that version, and outputs at version 4 because
  // that is where their name event came in.
  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t) {
    auto& w = *static_cast<Wallpaper*>(data);
    const std::string i = interface;
    if (i == wl_compositor_interface.name)
      w.compositor_ = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    if (i == wl_shm_interface.name)
      w.shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    if (i == zwlr_layer_shell_v1_interface.name)
      w.layer_shell_ = static_cast<zwlr_layer_shell_v1*>(
          wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
    if (i == wl_output_interface.name) {
      w.layers_.push_back({&w});
      Layer& l = w.layers_.back();
      l.output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 4));
      // Filled by name: a newer header lists events of versions never
      // bound here, which stay null.
      static constexpr wl_output_listener kOutput = [] {
        // libwayland aborts when an event arrives for a null handler, so even the events of no
        // interest here get an empty one.
        wl_output_listener o{};
        o.geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                        const char*, const char*, std::int32_t) {};
        o.mode = [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {};
        o.done = [](void*, wl_output*) {};
        o.scale = [](void*, wl_output*, std::int32_t) {};
        o.name = OnOutputName;
        o.description = [](void*, wl_output*, const char*) {};
        return o;
      }();
      wl_output_add_listener(l.output, &kOutput, &l);
    }
  }
  static void OnOutputName(void* data, wl_output*, const char* name) {
    Layer& l = *static_cast<Layer*>(data);
    // With the prefix "Virtual-", the name "Virtual-1" equals prefix plus "1" and sets index 1. A
    // name that matches none leaves the index at -1.
    for (std::size_t i = 0; i < l.owner->outputs_.size(); ++i)
      if (l.owner->prefix_ + std::to_string(i) == name) l.index = static_cast<int>(i);
  }
  static void OnConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
                          std::uint32_t) {
    Layer& l = *static_cast<Layer*>(data);
    // The acknowledgement has to precede the commit in Paint that answers it. The size KWin
    // suggests is ignored; Paint takes it from the OutputSpec.
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    l.owner->Paint(l);
  }

  // The output's part of the pattern, at its scale.
  void Paint(Layer& l) {
    const OutputSpec& o = outputs_[static_cast<std::size_t>(l.index)];
    // Sizes here are in device pixels, 4 bytes each: 1280x720 at scale 2 gives w 2560, h 1440 and
    // a stride of 10240, so 14745600 bytes in all.
    const int s = o.scale, w = o.w * s, h = o.h * s, stride = w * 4;
    const std::size_t bytes = static_cast<std::size_t>(stride) * h;
    const int fd = memfd_create("wallpaper", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) throw std::runtime_error("no memory");
    auto* pixels = static_cast<std::uint32_t*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    // The pattern runs on across outputs in device pixels: an output at x 1280 with scale 2 starts
    // at pattern column 2560.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[static_cast<std::size_t>(y) * w + x] = PatternColor(o.x * s + x, o.y * s + y);
    munmap(pixels, bytes);
    // The pixels live in the memory file, not in the mapping, so unmapping it beforehand loses
    // nothing.
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(bytes));
    // Each further configure paints into a new buffer, so the one from the time before is given up
    // here.
    if (l.buffer != nullptr) wl_buffer_destroy(l.buffer);
    l.buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, so the pool and this side's descriptor can both go
    // at once.
    wl_shm_pool_destroy(pool);
    close(fd);
    // Tells KWin that the buffer is s times as dense: 2560 pixels at scale 2 cover 1280 logical
    // ones. It takes effect with the commit below, together with the buffer.
    wl_surface_set_buffer_scale(l.surface, s);
    wl_surface_attach(l.surface, l.buffer, 0, 0);
    wl_surface_damage_buffer(l.surface, 0, 0, w, h);
    wl_surface_commit(l.surface);
  }

  // Refers to the KWin object's own list, which the pump thread reads too, so it must not change
  // while the wallpaper is up.
  const std::vector<OutputSpec>& outputs_;
  const std::string prefix_;  // of the outputs' names, their index after it
  wl_display* dpy_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  zwlr_layer_shell_v1* layer_shell_ = nullptr;
  // A deque, because push_back leaves references to its elements valid; a vector could move them
  // while the listeners hold their addresses.
  std::deque<Layer> layers_;
  // Atomic, as the destructor sets it on one thread while the pump reads it on another. The pump
  // looks at it between two calls of ReadEvents.
  std::atomic<bool> stop_{false};
  std::thread pump_;
};

int KWinMajorVersion() {
  // Worked out on the first call and kept for the life of the process, a failure's 0 included.
  static const int major = [] {
    // Asked of a copy: the installed program has file capabilities, which
    // a process that may not gain them (as here) cannot run with.
    const std::string dir = MakeTempDir("/tmp/tilebounce-kwin-version-");
    const std::string copy = dir + "/kwin_wayland";
    std::error_code failed;
    fs::copy_file(kKWinBinary, copy, failed);
    // A failed copy leaves the pointer null, for which unique_ptr does not call pclose.
    std::unique_ptr<FILE, int (*)(FILE*)> out(
        failed ? nullptr : popen(("'" + copy + "' --version 2>/dev/null").c_str(), "r"), pclose);
    char line[128] = {};
    const bool read = out && std::fgets(line, sizeof line, out.get()) != nullptr;
    // Closing the pipe waits for the program to end, so the copy is no longer running when its
    // folder is removed.
    out.reset();
    // The error code is passed to keep this from throwing; its value is not looked at again.
    fs::remove_all(dir, failed);
    if (!read) return 0;
    // "kwin 5.27.5", "kwin_wayland 6.3.6"
    const char* digits = std::strpbrk(line, "0123456789");
    // atoi stops at the first dot, so "kwin 5.27.5" gives 5 and "kwin_wayland 6.3.6" gives 6. A
    // line without digits gives 0.
    return digits != nullptr ? std::atoi(digits) : 0;
  }();
  return major;
}

std::string WhyKWinServesNoScreenshots() {
  // An unknown version, 0, also ends here and counts as a KWin that serves screenshots.
  if (KWinMajorVersion() < 6) return "";
  // With an error code, a missing /dev/dri reads as an empty folder instead of throwing, and so
  // leads to the reason below. An entry such as renderD128 counts as a render node; card0 does
  // not.
  std::error_code none;
  for (const auto& entry : fs::directory_iterator("/dev/dri", none))
    if (entry.path().filename().string().starts_with("renderD")) return "";
  return "KWin " + std::to_string(KWinMajorVersion()) +
         " serves its screenshot interface only while it composites with OpenGL, which it gets from a GPU's render "
         "node alone; this machine has none in /dev/dri, so the saver's tiles are blank here (as KWin's own notice "
         "says) and show no tick of the desktop";
}

// The steps depend on one another: folders and settings, the bus, the desktop entries, the X
// server if nested, KWin itself, and then the wallpaper. Where a wait runs out, the constructor
// throws.
KWin::KWin(KWinOptions options) : Compositor({}) {
  // Outputs sit in one row from x 0, all of the same scale: by default the second starts at x
  // 1280.
  for (int i = 0; i < options.outputs; ++i)
    outputs_.push_back({i * options.width, 0, options.width, options.height, options.scale});
  dir_ = MakeTempDir("/tmp/tilebounce-kwin-");
  run_dir_ = dir_ + "/run";
  fs::create_directories(run_dir_);
  // A runtime folder must be open to its owner alone.
  chmod(run_dir_.c_str(), 0700);
  for (const char* sub : {"/home", "/config", "/cache"}) fs::create_directories(dir_ + sub);
  // Written before KWin starts, so that it finds the setting when it loads its plugins.
  if (!options.screenshots) WriteFile(dir_ + "/config/kwinrc", "[Plugins]\nscreenshotEnabled=false\n");
  const std::string kwin_copy = dir_ + "/kwin_wayland";
  fs::copy_file(kKWinBinary, kwin_copy);

  // A session bus of its own.
  const std::string bus_socket = run_dir_ + "/bus";
  bus_ = "unix:path=" + bus_socket;
  // With --nofork the daemon stays the process started here, so resetting dbus_ ends the bus
  // itself.
  dbus_ = std::make_unique<Process>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=" + bus_},
      std::vector<std::string>{}, /*quiet=*/true);
  if (!WaitUntil([&] { return SocketAt(bus_socket); }, 15000ms, 10ms))
    throw std::runtime_error("the session bus did not start");

  // The desktop entries KWin is to know of: those asked for, and, when it
  // checks who may read the screen, one for this test program, which reads
  // the outputs back through the same interface.
  std::string data_dirs;
  // The order gives precedence: the caller's folders come first, then the one made below, then
  // /usr/share.
  for (const std::string& d : options.data_dirs) data_dirs += d + ":";
  if (!options.open) {
    // The entry names the running test program by its resolved path, so it fits whichever test
    // binary this is linked into.
    const std::string self = fs::read_symlink("/proc/self/exe");
    fs::create_directories(dir_ + "/data/applications");
    WriteFile(dir_ + "/data/applications/tilebounce-test-reader.desktop",
              "[Desktop Entry]\nType=Application\nName=tilebounce test reader\nExec=" + self +
                  "\nNoDisplay=true\nX-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n");
    data_dirs += dir_ + "/data:";
  }
  data_dirs += "/usr/share";
  socket_ = "kwin-test";
  // This prefix starts both the database builder and KWin, so the two agree on home, cache and
  // data folders. env -i clears everything not listed.
  std::vector<std::string> argv = {"env", "-i", "HOME=" + dir_ + "/home", "XDG_RUNTIME_DIR=" + run_dir_,
                                   "XDG_CONFIG_HOME=" + dir_ + "/config", "XDG_CACHE_HOME=" + dir_ + "/cache",
                                   "XDG_DATA_DIRS=" + data_dirs, "DBUS_SESSION_BUS_ADDRESS=" + bus_,
                                   // OpenGL in software (llvmpipe): the screenshot
                                   // interface needs OpenGL compositing.
                                   "LIBGL_ALWAYS_SOFTWARE=1"};
  if (options.open) {
    argv.push_back("KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1");
    argv.push_back("KWIN_WAYLAND_NO_PERMISSION_CHECKS=1");
  } else {
    // As a user's session does after an install: the desktop entries'
    // database made again.
    std::vector<std::string> build = argv;
    const std::string sycoca_tool = KWinMajorVersion() >= 6 ? "kbuildsycoca6" : "kbuildsycoca5";
    build.push_back(sycoca_tool);
    // Run to its end before KWin starts, so that KWin finds a finished database with the entries
    // above in it.
    Process sycoca(build, std::vector<std::string>{}, /*quiet=*/true);
    if (sycoca.WaitExit(60000ms) != 0) throw std::runtime_error(sycoca_tool + " failed");
  }
  // Where KWin can serve no screenshots it draws with QPainter, and so it
  // does nested on an X server: one X window for each output, whose
  // pixels are what KWin shows there.
  const bool nested = options.screenshots && !WhyKWinServesNoScreenshots().empty();
  if (nested) {
    // The X screen must hold the whole row in device pixels: two outputs of 1280x720 at scale 2
    // need (1280 + 1280) * 2 = 5120 by 1440.
    int w = 0, h = 0;
    for (const OutputSpec& o : outputs_) {
      w = std::max(w, (o.x + o.w) * o.scale);
      h = std::max(h, (o.y + o.h) * o.scale);
    }
    host_ = std::make_unique<xsupport::Xvfb>(w, h);
    argv.push_back("DISPLAY=" + host_->Name());
  }
  std::vector<std::string> command = {kwin_copy, "--no-lockscreen", "--socket", socket_,
                                      "--width", std::to_string(options.width), "--height",
                                      std::to_string(options.height), "--scale", std::to_string(options.scale),
                                      "--output-count", std::to_string(options.outputs)};
  if (nested) {
    // The backend's options go right behind the program's name, ahead of the others.
    command.insert(command.begin() + 1, {"--x11-display", host_->Name()});
  } else {
    command.insert(command.begin() + 1, "--virtual");
  }
  argv.insert(argv.end(), command.begin(), command.end());
  kwin_ = std::make_unique<Process>(argv, std::vector<std::string>{}, /*quiet=*/false, dir_ + "/kwin.log");
  // The wait also ends when KWin exits, so an early death is reported at once rather than after 30
  // seconds; the second test tells that case from a socket that appeared.
  if (!WaitUntil([&] { return SocketAt(Socket()) || !kwin_->Running(); }, 30000ms, 10ms) ||
      !kwin_->Running())
    throw std::runtime_error("KWin did not start");
  // Its screenshot interface comes once its effects are loaded.
  grab_bus_ = OpenBusAt(bus_);
  if (!grab_bus_) throw std::runtime_error("cannot join KWin's session bus");
  // In these two cases the screenshot interface is not to be waited for, so KWin's plain name on
  // the bus serves as the sign that it is up.
  if (!options.screenshots || nested) {
    if (!WaitUntil([&] { return BusNameHasOwner(grab_bus_.get(), "org.kde.KWin"); }, 30000ms, 20ms))
      throw std::runtime_error("KWin is not on its session bus");
    // With screenshots off there is no way to see the pattern, so construction ends here and
    // wallpaper_ stays null.
    if (!nested) return;
    if (!WaitUntil([this] { return PlaceOutputWindows(); }, 30000ms, 20ms))
      throw std::runtime_error("KWin shows no window for each output on " + host_->Name());
  } else {
    // In microseconds, thus 10 seconds: a screenshot call that gets no answer fails instead of
    // holding up the test for longer.
    sd_bus_set_method_call_timeout(grab_bus_.get(), 10 * 1000 * 1000);
    if (!WaitUntil([&] { return BusNameHasOwner(grab_bus_.get(), "org.kde.KWin.ScreenShot2"); }, 30000ms,
                          20ms))
      throw std::runtime_error("KWin offers no screenshot interface");
  }
  // host_ must be settled by now, because NamePrefix chooses between "X11-" and "Virtual-" by it,
  // and a wrong prefix would match no output.
  wallpaper_ = std::make_unique<Wallpaper>(Socket(), outputs_, NamePrefix());
  for (int i = 0; i < options.outputs; ++i)
    if (!WaitUntil([this, i] { return PatternShows(*this, i); }, 15000ms, 50ms))
      throw std::runtime_error("KWin does not show the wallpaper on " + Name(i));
}

// KWin's X11 backend opens one window for each output, of the output's
// size in device pixels, wherever the X server puts it: each is moved to
// its output's place, so that none hides another and each is read back
// at that place of the screen.
bool KWin::PlaceOutputWindows() {
  Display* d = host_->Dpy();
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, host_->Root(), &root, &parent, &children, &count) == 0) return false;
  std::vector<Window> found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    // Windows not yet mapped are left out, so the count below falls short until KWin has shown
    // them all.
    if (XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable) found.push_back(children[i]);
  }
  if (children != nullptr) XFree(children);
  // Nothing is moved until there is exactly one window per output; the constructor polls this
  // function, so false means trying again.
  if (found.size() != outputs_.size()) return false;
  // Stacked as they were made: the first output's first.
  for (std::size_t i = 0; i < found.size(); ++i) {
    const OutputSpec& o = outputs_[i];
    // Places are in device pixels, the same sums GrabArea does: an output at x 1280 with scale 2
    // goes to 2560.
    XMoveWindow(d, found[i], o.x * o.scale, o.y * o.scale);
  }
  // Waits until the X server has carried out the moves, so that a later read finds the windows in
  // place.
  XSync(d, False);
  return true;
}

KWin::~KWin() {
  // Users go before what they use: the wallpaper before KWin, and KWin before the X server and the
  // bus. The folder, with its sockets and log, goes once the processes are done with.
  wallpaper_.reset();
  grab_bus_.reset();
  kwin_.reset();
  host_.reset();
  dbus_.reset();
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::vector<std::string> KWin::ClientEnv() const {
  // The Wayland name is relative to the runtime folder, so the two belong together. DISPLAY is
  // emptied to keep clients off any X server, the one KWin may nest on included.
  return {"XDG_RUNTIME_DIR=" + run_dir_, "WAYLAND_DISPLAY=" + socket_, "DISPLAY=",
          "DBUS_SESSION_BUS_ADDRESS=" + bus_};
}

std::optional<Capture> KWin::Grab(int index) const {
  // KWin is asked for the output by name; nested, the output's logical rectangle is cut out of the
  // X screen instead. The index is not checked in either case.
  if (!host_) return KWinScreen(grab_bus_.get(), Name(index));
  const OutputSpec& o = outputs_[static_cast<std::size_t>(index)];
  return GrabArea(o.x, o.y, o.w, o.h);
}

std::optional<Capture> KWin::GrabArea(int x, int y, int w, int h) const {
  if (!host_) return KWinArea(grab_bus_.get(), x, y, w, h);
  // The first output's scale stands for all, since the constructor gives them the same one.
  const int s = outputs_.empty() ? 1 : outputs_[0].scale;
  // A failed read becomes nullopt, so that callers which poll can simply try again.
  try {
    return xsupport::ReadWindow(host_->Dpy(), host_->Root(), x * s, y * s, w * s, h * s);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

FakeInput::FakeInput(const KWin& kwin) {
  dpy_ = wl_display_connect(kwin.Socket().c_str());
  if (dpy_ == nullptr) throw std::runtime_error("cannot connect to KWin");
  wl_registry* registry = wl_display_get_registry(dpy_);
  static const wl_registry_listener kRegistry = {
      [](void* data, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t) {
        if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
          *static_cast<org_kde_kwin_fake_input**>(data) =
              static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(r, name, &org_kde_kwin_fake_input_interface, 4));
      },
      [](void*, wl_registry*, std::uint32_t) {}};
  // The listener's data is the address of input_ itself, which the callback fills during the
  // roundtrip; it stays null if KWin does not announce the interface.
  wl_registry_add_listener(registry, &kRegistry, &input_);
  wl_display_roundtrip(dpy_);
  wl_registry_destroy(registry);
  if (input_ == nullptr) throw std::runtime_error("KWin offers no fake input");
  // Sent ahead of any input, and followed by a roundtrip, so KWin has dealt with it before the
  // first key or move.
  org_kde_kwin_fake_input_authenticate(input_, "tilebounce tests", "input for the saver under test");
  wl_display_roundtrip(dpy_);
}

FakeInput::~FakeInput() {
  org_kde_kwin_fake_input_destroy(input_);
  // Sees to it that the destroy request reaches KWin before the connection is closed.
  wl_display_roundtrip(dpy_);
  wl_display_disconnect(dpy_);
}

void FakeInput::MoveTo(int x, int y) {
  // Coordinates are logical ones in the layout, sent in Wayland's fixed-point form of 1/256 steps:
  // 100 goes out as 25600.
  org_kde_kwin_fake_input_pointer_motion_absolute(input_, wl_fixed_from_int(x), wl_fixed_from_int(y));
  wl_display_roundtrip(dpy_);
}

void FakeInput::MoveBy(int dx, int dy) {
  org_kde_kwin_fake_input_pointer_motion(input_, wl_fixed_from_int(dx), wl_fixed_from_int(dy));
  wl_display_roundtrip(dpy_);
}

void FakeInput::Click(std::uint32_t button) {
  // Press and release go out together, and the one roundtrip after them returns when KWin has
  // handled both.
  org_kde_kwin_fake_input_button(input_, button, WL_POINTER_BUTTON_STATE_PRESSED);
  org_kde_kwin_fake_input_button(input_, button, WL_POINTER_BUTTON_STATE_RELEASED);
  wl_display_roundtrip(dpy_);
}

void FakeInput::Wheel() {
  // A positive value on the vertical axis scrolls down.
  org_kde_kwin_fake_input_axis(input_, WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_int(15));
  wl_display_roundtrip(dpy_);
}

void FakeInput::Key(std::uint32_t key) {
  org_kde_kwin_fake_input_keyboard_key(input_, key, WL_KEYBOARD_KEY_STATE_PRESSED);
  org_kde_kwin_fake_input_keyboard_key(input_, key, WL_KEYBOARD_KEY_STATE_RELEASED);
  wl_display_roundtrip(dpy_);
}

void FakeInput::KeyWith(std::uint32_t modifier, std::uint32_t key) {
  // The modifier is held around a whole Key call, whose roundtrip ends before the release is sent,
  // so KWin sees the key go down and up with the modifier still pressed.
  org_kde_kwin_fake_input_keyboard_key(input_, modifier, WL_KEYBOARD_KEY_STATE_PRESSED);
  Key(key);
  org_kde_kwin_fake_input_keyboard_key(input_, modifier, WL_KEYBOARD_KEY_STATE_RELEASED);
  wl_display_roundtrip(dpy_);
}

}  // namespace tb::wlsupport
