// Running as a display mode of a screen-saver daemon (XScreenSaver): the
// daemon names its window in $XSCREENSAVER_WINDOW, and keeps the desktop
// as the user left it for its display modes, handed out by its helper
// program xscreensaver-getimage (or, where the user forbids desktop
// grabs, whatever picture the user chose in its place).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/process_support.h"
#include "forms/report.h"
#include "platform/x11/x11_form_place.h"
#include "platform/x11/x11_toolkit.h"

namespace tb::x11 {

namespace {

// The daemon's helper, where Debian and the daemon's own install put it;
// else as the daemon's $PATH finds it (the daemon puts its own folder first).
constexpr const char* kHelperPath = "/usr/libexec/xscreensaver/xscreensaver-getimage";
constexpr const char* kHelperName = "xscreensaver-getimage";
constexpr Nanos kHelperTimeout = 10 * kSecond;

int IgnoreXError(Display*, XErrorEvent*) noexcept { return 0; }

// Runs the helper with `args` and waits for it, at most kHelperTimeout.
// The arguments are numbers of ours and the display's name: no shell.
bool RunHelper(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The helper starts with our blocked signals unblocked.
  pid_t pid = -1;
  int rc = SpawnUnblocked(kHelperPath, argv.data(), false, pid);
  if (rc != 0) {
    argv[0] = const_cast<char*>(kHelperName);
    rc = SpawnUnblocked(kHelperName, argv.data(), true, pid);
  }
  if (rc != 0) {
    Report(std::string("cannot run ") + kHelperName + ": " + std::strerror(rc));
    return false;
  }
  for (Nanos waited = 0; waited < kHelperTimeout; waited += 10 * kMillisecond) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (r < 0 && errno != EINTR) return false;
    usleep(10'000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  Report(std::string(kHelperName) + " took too long");
  return false;
}

}  // namespace

Window HostWindow(Display* d, const char* text) {
  // A window id as the daemon writes it: decimal, or hexadecimal after 0x.
  char* end = nullptr;
  errno = 0;
  const unsigned long long id = std::strtoull(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || id == 0 ||
      id > 0x1FFFFFFFULL)
    return None;
  // It must name a window that exists (a bad id is an X error, kept quiet).
  XSync(d, False);
  const auto old = XSetErrorHandler(IgnoreXError);
  XWindowAttributes a{};
  const Status ok = XGetWindowAttributes(d, static_cast<Window>(id), &a);
  XSetErrorHandler(old);
  return ok != 0 ? static_cast<Window>(id) : None;
}

namespace {

// Under a host the form is its window, the screen is its size, the daemon
// owns input, the cursor and the stacking, and the snapshot is the desktop
// picture the daemon keeps for its display modes. Its window is drawn
// into, never created, moved or destroyed.
class Hosted : public FormPlace {
 public:
  Hosted(X11Toolkit& tk, Window host, XErrorLog& errors) : tk_(tk), host_(host) {
    errors.Watch(host_);
    // Only its size and exposures are ours to watch: its input belongs to
    // the daemon.
    XSelectInput(tk.Dpy(), host_, StructureNotifyMask | ExposureMask);
  }

  Window Screen() const override { return host_; }
  Window Open(const FormSettings&, int, int) override { return host_; }
  void Show(const std::function<void()>& draw_first) override { draw_first(); }
  void Place(const EmulatedCallsToolkit::Placement&) override {}
  void KeepOnTop() override {}
  void ApplyCursor(bool) override {}
  void FollowScreen(int, int) override {}

  // The picture is made at the host window's size, as the helper scales
  // it to fit; until the helper has drawn it (or if it cannot) it is black.
  Drawable ScreenPicture() override {
    if (desktop_) return desktop_.get();
    Display* d = tk_.Dpy();
    XWindowAttributes a{};
    XGetWindowAttributes(d, host_, &a);
    const int w = std::max(1, a.width);
    const int h = std::max(1, a.height);
    desktop_ = tk_.NewPixmap(w, h);
    XSetForeground(d, tk_.DrawGC(), tk_.PixelFor(kBlack));
    XFillRectangle(d, desktop_.get(), tk_.DrawGC(), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XSync(d, False);  // the pixmap exists before the helper draws into it
    RunHelper({kHelperPath, "--display", DisplayString(d), std::to_string(host_), std::to_string(desktop_.get())});
    return desktop_.get();
  }

  // The daemon runs one copy per monitor.
  bool OneCopyPerScreen() const override { return false; }

 private:
  X11Toolkit& tk_;
  Window host_;
  PixmapRes desktop_;
};

}  // namespace

std::unique_ptr<FormPlace> HostedWindow(X11Toolkit& tk, Window host, XErrorLog& errors) {
  return std::make_unique<Hosted>(tk, host, errors);
}

}  // namespace tb::x11
