#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

namespace {

// The lock file's name: the display's name (a socket name, or a path)
// reduced to safe characters, so that it always names a file directly in
// the runtime directory.
std::string LockName() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  std::string name = (display != nullptr && *display != '\0') ? display : "wayland-0";
  for (char& c : name) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    if (!safe) c = '_';
  }
  return "tilebounce-" + name + ".lock";
}

}  // namespace

// Another copy runs on this Wayland display when it holds the lock on the
// file named for the display in $XDG_RUNTIME_DIR. The kernel lets go of
// the lock when its holder ends, however it ends, so a killed copy never
// blocks the next. The first test takes the lock for the run.
bool WlToolkit::PrevInstance() {
  if (prev_instance_ < 0) {
    prev_instance_ = 0;
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir != nullptr && *dir == '/') {
      const std::string path = std::string(dir) + "/" + LockName();
      UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
      if (fd.get() >= 0) {
        if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
          instance_lock_ = std::move(fd);
        else if (errno == EWOULDBLOCK)
          prev_instance_ = 1;
      }
    }
  }
  return prev_instance_ == 1;
}

}  // namespace tb::wl
