// tilebounce-idle SECONDS: starts "tilebounce /S" each time the session
// has been idle that long, once per idle period and never two at a time.
// It asks the session how long it has been idle: GNOME's idle monitor,
// the Wayland compositor's idle notifications, or the X server's
// screen-saver extension, whichever this session has; and holds back
// while logind, GNOME's session manager or Plasma's power management
// holds an idle inhibition, while a program holds one through
// org.freedesktop.ScreenSaver (served here where no desktop serves it),
// and while the session is locked.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "idle/idle_source.h"
#include "idle/inhibition.h"
#include "platform/posix/process_support.h"
#include "platform/posix/wait_set.h"
#include "forms/report.h"

namespace {

constexpr unsigned long kMaxSeconds = 24UL * 60 * 60;
constexpr std::string_view kName = "tilebounce-idle";

void Report(std::string_view what) { tb::ReportAs(kName, what); }

// The saver beside this program: the one installed with it, whatever the
// search path holds.
std::string SaverPath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "tilebounce";
  std::string path(self, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + "tilebounce";
}

// Runs the saver and waits for it to end; false if it could not be started.
bool RunSaver(const std::string& path) {
  pid_t pid = 0;
  char arg0[] = "tilebounce";
  char arg1[] = "/S";
  char* argv[] = {arg0, arg1, nullptr};
  // The saver gets no signal blocked, whatever this program blocks.
  const int e = tb::SpawnUnblocked(path.c_str(), argv, false, pid);
  if (e != 0) {
    Report("cannot start " + tb::Printable(path) + ": " + std::strerror(e));
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

using Inhibitions = std::vector<std::unique_ptr<tb::idle::Inhibition>>;

// Whether anything holds the saver back, and whether one that does tells
// no change (its bus went): that one is asked again after a second. Each
// is asked every time, as asking takes in what woke the wait.
struct Hold {
  bool held = false;
  bool polled = false;
};
Hold HeldBack(const Inhibitions& inhibitions) {
  Hold hold;
  for (const auto& i : inhibitions) {
    if (!i->Held()) continue;
    hold.held = true;
    hold.polled = hold.polled || i->ChangeFd() < 0;
  }
  return hold;
}

// Waits until one of the inhibitions tells a change (or, `polled`, a second).
void WaitForAChange(const Inhibitions& inhibitions, bool polled) {
  tb::WaitSet changes;
  for (const auto& i : inhibitions) changes.Add(i->ChangeFd());
  changes.Wait(polled ? std::optional<tb::Nanos>(tb::MonotonicNow() + tb::kSecond) : std::nullopt);
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long seconds = argc == 2 ? std::strtoul(argv[1], &end, 10) : 0;
  if (argc != 2 || end == argv[1] || *end != '\0' || seconds < 1 || seconds > kMaxSeconds) {
    std::fprintf(stderr, "usage: tilebounce-idle SECONDS (1 to %lu): start \"tilebounce /S\" after that long idle\n",
                 kMaxSeconds);
    return 2;
  }
  const auto s = static_cast<unsigned>(seconds);
  // On Wayland the X server (XWayland) sees only its own clients' input.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool wayland_session = wayland != nullptr && *wayland != '\0';
  std::unique_ptr<tb::idle::IdleSource> source = tb::idle::MutterIdle(s);
  if (!source && wayland_session) source = tb::idle::WaylandIdle(s);
  if (!source && !wayland_session) source = tb::idle::X11Idle(s);
  if (!source) {
    Report(wayland_session
               ? "this Wayland session tells no idle time (no GNOME idle monitor, and the compositor has neither "
                 "ext-idle-notify-v1 nor KDE's idle protocol)"
               : "no session tells idle time here (no GNOME idle monitor, and no X display with the screen-saver "
                 "extension)");
    return 1;
  }
  auto served = tb::idle::ScreenSaverService();
  auto inhibitions = tb::idle::SessionInhibitions(served != nullptr);
  if (served) inhibitions.push_back(std::move(served));
  const std::string saver = SaverPath();
  for (;;) {
    std::string error;
    if (!source->WaitForIdle(error)) {
      Report(error);
      return 1;
    }
    // Held back while a service holds an inhibition or the session is
    // locked (asked again when one tells a change); once the last ends,
    // the whole time is counted again from then.
    if (Hold hold = HeldBack(inhibitions); hold.held) {
      do {
        WaitForAChange(inhibitions, hold.polled);
        hold = HeldBack(inhibitions);
      } while (hold.held);
      source->CountFromNow();
      continue;
    }
    const tb::Nanos started = tb::MonotonicNow();
    if (!RunSaver(saver)) return 1;
    source->SaverEnded(tb::MonotonicNow() - started);
  }
}
