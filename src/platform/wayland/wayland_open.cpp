// Connecting to the compositor: the globals the saver needs, the outputs,
// and the signals that unload it.
#include <sys/stat.h>

#include <cstdarg>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/posix/process_support.h"
#include "platform/report.h"
#include "platform/wayland/kwin_screenshot.h"
#include "platform/wayland/portal_screenshot.h"
#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

namespace {

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) noexcept {
  static_cast<WlToolkit*>(data)->OnGlobal(registry, name, interface, version);
}

void GlobalRemove(void* data, wl_registry*, std::uint32_t name) noexcept {
  static_cast<WlToolkit*>(data)->OnGlobalRemove(name);
}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

}  // namespace

bool WlToolkit::SessionPresent() {
  if (const char* name = std::getenv("WAYLAND_DISPLAY"); name != nullptr && *name != '\0')
    return true;
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir == nullptr || *dir == '\0') return false;
  struct stat st{};
  return stat((std::string(dir) + "/wayland-0").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

std::string WlToolkit::NoAnswer() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return "no Wayland compositor answers at \"" +
         Printable(name != nullptr && *name != '\0' ? name : "wayland-0") + "\"";
}

std::unique_ptr<WlToolkit> WlToolkit::Open(std::string command_line, std::string& error) {
  error.clear();
  // libwayland would print its own line on a protocol error; the saver
  // says what failed in one line of its own.
  wl_log_set_handler_client([](const char*, va_list) {});
  DisplayPtr dpy(wl_display_connect(nullptr));
  if (!dpy) return nullptr;
  auto tk = std::make_unique<WlToolkit>(std::move(command_line), std::move(dpy));
  // The globals, then what each output and the seat tell of themselves.
  if (!tk->Roundtrip() || !tk->Roundtrip()) {
    error = ConnectionError(tk->dpy_.get());
    return nullptr;
  }
  std::string missing;
  const auto need = [&missing](bool present, const char* what) {
    if (present) return;
    if (!missing.empty()) missing += ", ";
    missing += what;
  };
  need(tk->compositor_ != nullptr, "wl_compositor 4");
  need(tk->subcompositor_ != nullptr, "wl_subcompositor");
  need(tk->shm_ != nullptr, "wl_shm");
  // The covers: layer surfaces where offered, else fullscreen windows.
  need(tk->layer_shell_ != nullptr || tk->wm_base_ != nullptr,
       "wlr layer-shell (zwlr_layer_shell_v1) or xdg-shell (xdg_wm_base)");
  need(tk->viewporter_ != nullptr, "wp_viewporter");
  if (!missing.empty()) {
    error = "this Wayland compositor lacks " + missing + ", which the saver needs";
    return nullptr;
  }
  // The screen's pixels: screencopy where offered, else KWin's interface,
  // else the desktop portal. Without any of them the saver still blanks
  // the screen, and says why its tiles are black (see PlacePortalScreen).
  if (!tk->screencopy_) tk->kwin_ = KWinScreenShot::Find();
  if (!tk->screencopy_ && !tk->kwin_) tk->portal_ = PortalScreenShot::Open();
  // Windows are not kept to their outputs: a box reaching past one
  // output's cover would show over the next output's.
  if (!tk->layer_shell_) tk->crop_to_outputs_ = true;
  if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN"); token != nullptr) {
    tk->activation_token_ = token;
    unsetenv("XDG_ACTIVATION_TOKEN");  // it is ours alone to use
  }
  tk->UpdateBounds();
  if (tk->bounds_.Empty()) {
    error = "the Wayland compositor has no output to cover";
    return nullptr;
  }
  return tk;
}

WlToolkit::WlToolkit(std::string command_line, DisplayPtr display)
    : EmulatedCallsToolkit(std::move(command_line)), dpy_(std::move(display)) {
  // A write to a closed connection must fail, not end the process silently.
  std::signal(SIGPIPE, SIG_IGN);
  registry_.reset(wl_display_get_registry(dpy_.get()));
  wl_registry_add_listener(registry_.get(), &kRegistryListener, this);
  signal_fd_ = OpenSignalFd();
}

// The form and its boxes are gone by now; the compositor takes the covers
// down (and brings the cursor back) as soon as it reads their destruction.
WlToolkit::~WlToolkit() {
  outputs_.clear();
  pointer_.reset();
  keyboard_.reset();
  seat_.reset();
  wl_display_flush(dpy_.get());
}

bool WlToolkit::Roundtrip() { return wl_display_roundtrip(dpy_.get()) >= 0; }

Nanos WlToolkit::Now() { return MonotonicNow(); }

// The screen is the union of the outputs' logical rectangles; the form's
// (0, 0) is its top-left corner.
void WlToolkit::UpdateBounds() {
  PxRect all;
  int density = 1;
  for (const auto& o : outputs_) {
    if (!o->described) continue;
    all = BoundingBox(all, o->Logical());
    density = std::max(density, o->scale);
  }
  bounds_ = all;
  // The pictures keep the density they were made with.
  if (MainForm() == nullptr) density_ = std::min(density, 4);
}

std::unique_ptr<ShmImage> WlToolkit::NewShm(int w, int h) {
  const long long pw = std::max(1LL, static_cast<long long>(w) * density_);
  const long long ph = std::max(1LL, static_cast<long long>(h) * density_);
  RequireImageSize(pw, ph);
  auto image = ShmImage::Create(Shm(), static_cast<int>(pw), static_cast<int>(ph));
  if (!image) Fatal("out of memory for an image");
  return image;
}

}  // namespace tb::wl
