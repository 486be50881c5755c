#include "platform/wayland/desktop_notice.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/posix/bus_names.h"

namespace tb {

namespace {

// Takes the login's mark for `key`; false if it was taken already. Where
// there is no runtime folder there is no mark either: the notice is shown.
bool TakeMark(const std::string& key) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir == nullptr || *dir == '\0') return true;
  const std::string path = std::string(dir) + "/tilebounce-" + key + ".told";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The name the notice gives as its sender's. It is no desktop file's: a
// server that finds the application of a notice (GNOME Shell, by its
// desktop file or by the sender's windows) takes the notice away as soon
// as its sender leaves the bus, and the person would find none.
constexpr const char* kSenderName = "tilebounce screen saver";

// Notify(app name, replaces, icon, summary, body, actions, hints,
// timeout: -1, the server's own), waiting for the server's answer: it may
// ask the bus who sent it before it shows it (GNOME Shell does), and drops
// the notice of a sender gone by then.
void Notify(sd_bus* bus, const std::string& summary, const std::string& body) {
  constexpr std::uint64_t kAnswer = 5'000'000;  // microseconds
  sd_bus_message* m = nullptr;
  if (sd_bus_message_new_method_call(bus, &m, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                     "org.freedesktop.Notifications", "Notify") < 0)
    return;
  const MessagePtr call(m);
  if (sd_bus_message_append(m, "susssasa{sv}i", kSenderName, 0U, "", summary.c_str(), body.c_str(), 0, 0, -1) < 0)
    return;
  sd_bus_message* reply = nullptr;
  sd_bus_call(bus, m, kAnswer, nullptr, &reply);
  const MessagePtr answer(reply);
}

}  // namespace

// The notice is sent by a process of its own, which has no window and
// leaves the bus once the server has answered: a notice whose sender has
// windows (the saver's covers) is the application's, and goes when the
// saver ends, which is when the person comes back to read it. The helper
// is a grandchild, so that the saver waits for nothing: the child between
// them ends at once and is reaped here.
bool NoticeOncePerLogin(const std::string& key, const std::string& summary, const std::string& body) {
  {
    const BusPtr bus = OpenUserBus();
    if (!bus || !BusNameHasOwner(bus.get(), "org.freedesktop.Notifications")) return false;
  }
  if (!TakeMark(key)) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // Only the helper goes on from here; neither returns into the saver.
    // It lets go of everything the saver holds (its display, the lock
    // that tells other copies it runs), so that nothing outlives the
    // saver through it.
    if (fork() == 0) {
      if (close_range(3, ~0U, 0) != 0)
        for (int fd = 3; fd < 1024; ++fd) close(fd);
      // The saver takes its signals through a descriptor, with them
      // blocked; the helper ends on them as any program does.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (const BusPtr bus = OpenUserBus()) Notify(bus.get(), summary, body);
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace tb
