/*
 * Turns logind's signals into one flag. Watch registers matches whose callbacks write straight
 * into the new object's locking_, and they run as Locking processes the bus; Fd lets the caller
 * learn when that is worth doing. The flag is only ever raised, so once Locking has returned true
 * it keeps doing so without touching the bus.
 */
#include "platform/posix/session_lock.h"

#include <cstdlib>
#include <cstring>

namespace tb {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";

int OnLock(sd_bus_message*, void* data, sd_bus_error*) {
  *static_cast<bool*>(data) = true;
  return 0;
}

// PrepareForSleep(true) comes before the sleep, (false) after the wake.
int OnSleep(sd_bus_message* m, void* data, sd_bus_error*) {
  // sd-bus writes a "b" as an int, so a bool here would be overrun.
  int before = 0;
  if (sd_bus_message_read(m, "b", &before) >= 0 && before != 0) *static_cast<bool*>(data) = true;
  return 0;
}

bool LockedNow(sd_bus* bus, const std::string& session) {
  int locked = 0;
  BusError error;
  MessagePtr reply;
  sd_bus_message* r = nullptr;
  if (sd_bus_get_property(bus, kLogind, session.c_str(), kSession, "LockedHint", error.get(), &r, "b") >= 0) {
    reply.reset(r);
    if (sd_bus_message_read(r, "b", &locked) < 0) locked = 0;
  }
  return locked != 0;
}

}  // namespace

std::string LogindSessionPath(sd_bus* bus) {
  const char* id = std::getenv("XDG_SESSION_ID");
  BusError error;
  sd_bus_message* r = nullptr;
  std::string path;
  if (sd_bus_call_method(bus, kLogind, kManagerPath, kManager, "GetSession", error.get(), &r, "s",
                         id != nullptr && *id != '\0' ? id : "auto") >= 0) {
    MessagePtr reply(r);
    const char* p = nullptr;
    // The string read belongs to the reply, so it is copied into path before the message is let
    // go.
    if (sd_bus_message_read(r, "o", &p) >= 0) path = p;
  }
  return path;
}

bool ListsKind(const char* kinds, const char* kind) {
  const std::size_t n = std::strlen(kind);
  for (const char* p = kinds; p != nullptr && *p != '\0';) {
    const char* end = std::strchr(p, ':');
    const std::size_t len = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
    // Lengths are compared first, so a mere prefix does not count: for "sleep" in "idle:sleep", n
    // is 5, "idle" has 4 and is passed over, and the next item matches.
    if (len == n && std::strncmp(p, kind, n) == 0) return true;
    p = end != nullptr ? end + 1 : nullptr;
  }
  return false;
}

std::unique_ptr<SessionLock> SessionLock::Watch() {
  BusPtr bus = OpenSystemBus();
  if (!bus) return nullptr;
  sd_bus* b = bus.get();
  if (!BusNameHasOwner(b, kLogind)) return nullptr;
  auto watch = std::make_unique<SessionLock>(std::move(bus));
  sd_bus_slot* slot = nullptr;
  // Before sleep, whichever session this is: a locker hooked to sleep locks
  // every session of the seat's user.
  if (sd_bus_match_signal(b, &slot, kLogind, kManagerPath, kManager, "PrepareForSleep", OnSleep,
                          &watch->locking_) >= 0)
    watch->sleep_.reset(slot);
  const std::string session = LogindSessionPath(b);
  if (!session.empty()) {
    // The match is set before LockedHint is read, so that a lock coming in between is caught by
    // one or the other.
    if (sd_bus_match_signal(b, &slot, kLogind, session.c_str(), kSession, "Lock", OnLock, &watch->locking_) >= 0)
      watch->lock_.reset(slot);
    if (LockedNow(b, session)) watch->locking_ = true;
  }
  return watch;
}

int SessionLock::Fd() const { return sd_bus_get_fd(bus_.get()); }

bool SessionLock::Locking() {
  // Every message read is handled now: one left in sd-bus's queue would
  // not wake a wait on the descriptor.
  while (!locking_) {
    // Positive means that something was handled and more may wait, 0 that nothing is left.
    const int r = sd_bus_process(bus_.get(), nullptr);
    if (r < 0) {
      lost_ = true;  // the system bus went: nothing more will be told
      break;
    }
    if (r == 0) break;
  }
  return locking_;
}

}  // namespace tb
