/*
 * Moves the process out of a systemd user unit named after an application and into a scope of its
 * own, by asking the user's systemd over the session bus. Failures are silent and leave the
 * process where it was. Once moved, its unit no longer starts with "app-", so a further call does
 * nothing.
 */
#include "platform/wayland/snapshot/own_scope.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/posix/bus_handles.h"
#include "platform/posix/process_support.h"

namespace tb::wl {

namespace {

// The user unit this process runs in; empty where it has none.
std::string OwnUnit() {
  char* unit = nullptr;
  // Pid 0 means the calling process. The string is allocated for us, so it is copied and freed.
  if (sd_pid_get_user_unit(0, &unit) < 0 || unit == nullptr) return "";
  std::string name = unit;
  std::free(unit);
  return name;
}

}  // namespace

bool NamesAnApplication(const char* unit) {
  const std::string name = unit;
  const auto suffix = name.rfind('.');
  // Something must stand between "app-" and the last dot: in "app-.scope" the dot is at 4 and the
  // answer is no, in "app-x.scope" it is at 5 and the answer is yes. An empty name fails the
  // prefix test.
  return name.rfind("app-", 0) == 0 && suffix != std::string::npos && suffix > 4;
}

void LeaveOtherApplicationsScope(sd_bus* bus) {
  if (!NamesAnApplication(OwnUnit().c_str())) return;
  const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
  const std::string scope = "tilebounce-" + std::to_string(pid) + ".scope";
  sd_bus_message* m = nullptr;
  if (sd_bus_message_new_method_call(bus, &m, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                     "org.freedesktop.systemd1.Manager", "StartTransientUnit") < 0)
    return;
  const MessagePtr call(m);
  // The scope goes once the saver has ended, failed or not.
  const bool built = sd_bus_message_append(m, "ss", scope.c_str(), "fail") >= 0 &&
                     sd_bus_message_append(m, "a(sv)", 2, "PIDs", "au", 1, pid, "CollectMode", "s",
                                           "inactive-or-failed") >= 0 &&
                     sd_bus_message_append(m, "a(sa(sv))", 0) >= 0;
  sd_bus_message* raw_reply = nullptr;
  // A message that could not be built counts as a refusal. The call waits at most two seconds.
  const int r = built ? sd_bus_call(bus, m, 2 * 1000 * 1000, nullptr, &raw_reply) : -1;
  const MessagePtr reply(raw_reply);
  if (r < 0) return;
  // systemd moves the process as the job runs, just after answering.
  const Nanos until = MonotonicNow() + 1000 * kMillisecond;
  while (OwnUnit() != scope && MonotonicNow() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace tb::wl
