#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

namespace {

// The lock file's name, for the compositor's socket as libwayland finds it
// (WAYLAND_DISPLAY, or wayland-0, in the runtime directory unless it is a
// full path). The socket itself names the display, however it was written
// (a name or a path): its device and inode number. Only digits and our
// own letters, so that the name always stands for a file directly in the
// runtime directory. Without a socket to look at, the display's name with
// every character but [A-Za-z0-9._-] made '_'.
std::string LockName(const std::string& runtime_dir) {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  std::string name = (display != nullptr && *display != '\0') ? display : "wayland-0";
  const std::string socket = name[0] == '/' ? name : runtime_dir + "/" + name;
  struct stat st {};
  if (stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
    return "tilebounce-wayland-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ".lock";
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
// blocks the next. The test takes the lock for the run.
bool WlToolkit::FindPrevInstance() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir == nullptr || *dir != '/') return false;
  const std::string path = std::string(dir) + "/" + LockName(dir);
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) return false;
  if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
    instance_lock_ = std::move(fd);
    return false;
  }
  return errno == EWOULDBLOCK;
}

}  // namespace tb::wl
