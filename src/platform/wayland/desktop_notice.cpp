#include "platform/wayland/desktop_notice.h"

#include <fcntl.h>
#include <unistd.h>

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

}  // namespace

bool NoticeOncePerLogin(const std::string& key, const std::string& summary, const std::string& body) {
  const BusPtr bus = OpenUserBus();
  if (!bus) return false;
  bool shown = false;
  if (BusNameHasOwner(bus.get(), "org.freedesktop.Notifications") && TakeMark(key)) {
    // Notify(app name, replaces, icon, summary, body, actions, hints,
    // timeout: -1, the server's own). Sent without waiting for an answer:
    // a slow notification server must not hold the saver.
    sd_bus_message* m = nullptr;
    const int made = sd_bus_message_new_method_call(bus.get(), &m, "org.freedesktop.Notifications",
                                                    "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                                    "Notify");
    const MessagePtr call(m);
    shown = made >= 0 &&
            sd_bus_message_append(m, "susssasa{sv}i", "tilebounce", 0U, "", summary.c_str(), body.c_str(), 0, 0,
                                  -1) >= 0 &&
            sd_bus_message_set_expect_reply(m, 0) >= 0 && sd_bus_send(bus.get(), m, nullptr) >= 0;
  }
  return shown;
}

}  // namespace tb
