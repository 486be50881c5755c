#pragma once
// What the tests of tilebounce-idle need beyond a display: a private bus,
// the tests' stand-in for a service that holds idle inhibitions, and a run
// of tilebounce-idle held back and then let go.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "patience.h"
#include "platform/posix/bus_handles.h"
#include "processes.h"

namespace tb::testsupport {

// A D-Bus daemon of the test's own, listening in a new folder (which the
// services on it may use too; it is removed with the bus).
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& Address() const { return address_; }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_, address_;
  std::unique_ptr<Process> daemon_;
};

// How many match rules on the bus at `address` name `text` (a path, an
// interface): a client listens for those signals once its rule is in.
int MatchRulesNaming(const std::string& address, const std::string& text);

// A program that holds the session awake through
// org.freedesktop.ScreenSaver on the session bus at `address`, as a film
// player does: Inhibit once made, UnInhibit by Release, and its connection
// kept until it goes (a player that quits lets go that way).
class ScreenSaverInhibitor {
 public:
  explicit ScreenSaverInhibitor(const std::string& address, const std::string& path = "/org/freedesktop/ScreenSaver");
  ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
  ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;
  // Lets go of the inhibition; false if the service refused.
  bool Release();
  std::uint32_t Cookie() const { return cookie_; }
  const std::string& Path() const { return path_; }

 private:
  BusPtr bus_;
  std::string path_;
  std::uint32_t cookie_ = 0;
};

// Another program on the bus at `address` lets go of `held`'s inhibition
// (not its own); false if the service refused.
bool UnInhibitAsAnotherProgram(const std::string& address, const ScreenSaverInhibitor& held);

// The tests' stand-in (bus_stand_in) for logind ("logind": on the bus
// that DBUS_SYSTEM_BUS_ADDRESS in `env` names), GNOME's session manager
// ("gnome") or Plasma's power management ("plasma", both on the session
// bus `env` names), answering with what Set last gave: logind's
// BlockInhibited text (and "locked=1" for a locked session, "lock=N" and
// "sleep=N" counting up to send Lock and PrepareForSleep), the session manager's InhibitedActions number, the
// inhibited kinds the policy agent's HasInhibition masks. Serving once
// made. As "notifications", a notification server on the session bus that
// keeps the summary of each notice (Summaries). As "portal", the desktop
// portal's screenshots, answered with the response and picture address
// the state gives ("0 file:///tmp/a.png"). As "systemd", the
// session's user manager as far as StartTransientUnit goes: the unit's
// control group made in each folder the state lists (one a line) and the
// processes named moved into it. As "gnome-lock" and "freedesktop-lock",
// another program's screen lock behind org.gnome.ScreenSaver or
// org.freedesktop.ScreenSaver, active while the state is "1"; the second
// takes its name over from whoever allowed it.
class BusStandIn {
 public:
  BusStandIn(const std::string& role, const std::string& dir, const std::vector<std::string>& env,
                 const std::string& state);
  void Set(const std::string& state);
  std::vector<std::string> Summaries() const;
  // How many questions it has answered so far.
  long Answers() const;

 private:
  std::string state_file_;
  std::unique_ptr<Process> service_;
};

// `idle` SECONDS (tilebounce-idle, after what runs it as the session's
// user where that is not the test's), started with `env` while something
// holds the session awake (or `once_started`, called right after the
// start, makes it hold), and `release` called after `hold`: whether a saver
// started while it was held, and how long after the release the first one
// started (nullopt: none within the idle time + `slack`). The saver is
// ended before it returns.
struct InhibitedRun {
  bool started_while_held = false;
  std::optional<Ms> started_after_release;
};
InhibitedRun RunIdleCompanionHeldBack(std::vector<std::string> idle, const std::vector<std::string>& env,
                                      int seconds, Ms hold, Ms slack, const std::function<void()>& release,
                                      const std::function<void()>& once_started = {});

}  // namespace tb::testsupport
