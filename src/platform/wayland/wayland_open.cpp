// Connecting to the compositor: the globals the saver needs, the outputs,
// and the signals that unload it.
#include <sys/stat.h>

#include <cstdarg>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/posix/process_support.h"
#include "forms/report.h"
#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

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
  tk->covers_ = ChooseCoverShell(tk->offered_);
  if (tk->covers_) tk->Traced().Say(std::string("covers: ") + tk->covers_->Name());
  if (const std::string missing = tk->Missing(); !missing.empty()) {
    error = "this Wayland compositor lacks " + missing + ", which the saver needs";
    return nullptr;
  }
  tk->UpdateBounds();
  if (tk->bounds_.Empty()) {
    error = "the Wayland compositor has no output to cover";
    return nullptr;
  }
  return tk;
}

// The globals the saver cannot do without that the compositor does not
// offer, named; empty when it has them all.
std::string WlToolkit::Missing() const {
  std::string missing;
  const auto need = [&missing](bool present, const char* what) {
    if (present) return;
    if (!missing.empty()) missing += ", ";
    missing += what;
  };
  need(compositor_ != nullptr, "wl_compositor 4");
  need(subcompositor_ != nullptr, "wl_subcompositor");
  need(shm_ != nullptr, "wl_shm");
  need(covers_ != nullptr, CoverShellsNeeded().c_str());
  need(viewporter_ != nullptr, "wp_viewporter");
  return missing;
}

WlToolkit::WlToolkit(std::string command_line, DisplayPtr display)
    : EmulatedCallsToolkit(std::move(command_line)), dpy_(std::move(display)) {
  // A write to a closed connection must fail, not end the process silently.
  std::signal(SIGPIPE, SIG_IGN);
  // Asked in this order: a lock or a signal first, then what the
  // compositor's events tell.
  AddGiveWayRule(ends_.Lock());
  AddGiveWayRule(ends_.Signals());
  rules_.Each([this](GiveWayRule& rule) { AddGiveWayRule(rule); });
  WatchRegistry();
}

// The form and its boxes are gone by now; the compositor takes the covers
// down (and brings the cursor back) as soon as it reads their destruction.
WlToolkit::~WlToolkit() {
  leaving_.clear();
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
    if (!o->Described()) continue;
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
