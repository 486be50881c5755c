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
#include "platform/report.h"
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

// The picture is made at the host window's size, as the helper scales it
// to fit; until the helper has drawn it (or if it cannot) it is black.
Drawable X11Toolkit::HostDesktop() {
  if (host_desktop_) return host_desktop_.get();
  Display* d = dpy_.get();
  host_desktop_ = NewPixmap(std::max(1, screen_w_), std::max(1, screen_h_));
  XSetForeground(d, draw_gc_.get(), PixelFor(kBlack));
  XFillRectangle(d, host_desktop_.get(), draw_gc_.get(), 0, 0,
                 static_cast<unsigned>(std::max(1, screen_w_)),
                 static_cast<unsigned>(std::max(1, screen_h_)));
  XSync(d, False);  // the pixmap exists before the helper draws into it
  RunHelper({kHelperPath, "--display", DisplayString(d), std::to_string(host_),
             std::to_string(host_desktop_.get())});
  return host_desktop_.get();
}

}  // namespace tb::x11
