#pragma once
// The session's lock, as logind tells it on the system bus: the session
// this program runs in (or, from a user service, the user's graphical
// session) asked to lock, or the machine about to sleep, which a locker
// hooked to sleep answers with a lock. A screen saver gives way to the
// lock at once; one shown over a locked session would show the desktop
// where the lock should be.
#include <memory>
#include <string>

#include "platform/posix/bus_names.h"

namespace tb {

class SessionLock {
 public:
  // Nothing (nullptr) where there is no system bus or no logind on it: then
  // no lock is ever told.
  static std::unique_ptr<SessionLock> Watch();
  // The descriptor to wait on beside others; readable when logind said
  // something.
  int Fd() const;
  // Reads what logind said without blocking; true once the session was
  // told to lock or the machine to sleep, or if it was locked already when
  // the watch began.
  bool Locking();
  // The bus went: the descriptor tells nothing more, and is not to be
  // waited on.
  bool Lost() const { return lost_; }

  explicit SessionLock(BusPtr bus) : bus_(std::move(bus)) {}

 private:
  BusPtr bus_;
  bool locking_ = false, lost_ = false;
  SlotPtr lock_, sleep_;
};

// The object path of this program's logind session, or empty: the session
// named by XDG_SESSION_ID, else the one logind picks for the caller (its
// own, or the user's graphical session).
std::string LogindSessionPath(sd_bus* system_bus);

// Whether logind's list of kinds (as BlockInhibited or BlockWeakInhibited
// give it, colon-separated) names `kind`.
bool ListsKind(const char* kinds, const char* kind);

}  // namespace tb
