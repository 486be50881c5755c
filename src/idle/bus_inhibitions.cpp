// Inhibitions held by services on D-Bus, read through sd-bus when asked:
// logind's BlockInhibited on the system bus; on the session bus GNOME's
// session manager's InhibitedActions and Plasma's policy agent. Each
// listens for the signals its service sends when that changes, so that a
// wait for the release is woken by the bus.
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "idle/inhibition.h"
#include "platform/posix/bus_names.h"
#include "platform/posix/session_lock.h"

namespace tb::idle {

namespace {

using Bus = BusPtr;

int Noted(sd_bus_message*, void*, sd_bus_error*) { return 0; }

// An inhibition read from services on one bus connection, which wakes a
// wait when one of them signals a change or comes and goes.
class BusInhibition : public Inhibition {
 public:
  bool Held() final {
    const bool held = Ask();
    // Every message read is handled now: signals that came while the
    // question was answered wait in sd-bus's queue, where no wait on the
    // descriptor sees them. (The answer is newer than any of them.)
    for (int r = 1; r > 0;) {
      r = sd_bus_process(bus_.get(), nullptr);
      if (r < 0) listening_ = false;  // the bus went: nothing more will wake us
    }
    return held;
  }
  int ChangeFd() const final { return listening_ ? sd_bus_get_fd(bus_.get()) : -1; }

 protected:
  explicit BusInhibition(Bus bus) : bus_(std::move(bus)) {}
  virtual bool Ask() = 0;

  // The signals of `service` from `path`, and the service coming and going.
  void ListenTo(const char* service, const char* path) {
    Match(service, path, nullptr);
    const std::string owner =
        std::string("type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") + service + "'";
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_match(bus_.get(), &slot, owner.c_str(), Noted, nullptr) < 0) listening_ = false;
    slots_.emplace_back(slot);
  }
  // A property's change, told by PropertiesChanged.
  void ListenToProperties(const char* service, const char* path) {
    Match(service, path, "org.freedesktop.DBus.Properties");
  }

  Bus bus_;

 private:
  void Match(const char* service, const char* path, const char* interface) {
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal(bus_.get(), &slot, service, path, interface, nullptr, Noted, nullptr) < 0)
      listening_ = false;
    slots_.emplace_back(slot);
  }

  std::vector<SlotPtr> slots_;
  bool listening_ = true;
};

// logind lists the kinds of its block locks, colon-separated:
// "handle-lid-switch:idle:sleep".
class Logind : public BusInhibition {
 public:
  explicit Logind(Bus bus) : BusInhibition(std::move(bus)) {
    ListenToProperties("org.freedesktop.login1", "/org/freedesktop/login1");
  }

 private:
  bool Ask() override {
    if (!BusNameHasOwner(bus_.get(), "org.freedesktop.login1")) return false;
    char* kinds = nullptr;
    if (sd_bus_get_property_string(bus_.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                   "org.freedesktop.login1.Manager", "BlockInhibited", nullptr, &kinds) < 0)
      return false;
    const bool idle = ListsKind(kinds, "idle");
    std::free(kinds);
    return idle;
  }
};

// The session is locked, as logind's LockedHint tells (set by GNOME,
// Plasma, xss-lock and other lock hosts).
class LockedSession : public BusInhibition {
 public:
  // Every session's properties: which one is this is asked each time.
  explicit LockedSession(Bus bus) : BusInhibition(std::move(bus)) {
    ListenToProperties("org.freedesktop.login1", nullptr);
  }

 private:
  bool Ask() override {
    if (!BusNameHasOwner(bus_.get(), "org.freedesktop.login1")) return false;
    const std::string session = LogindSessionPath(bus_.get());
    int locked = 0;
    sd_bus_message* raw = nullptr;
    if (!session.empty() && sd_bus_get_property(bus_.get(), "org.freedesktop.login1", session.c_str(),
                                                "org.freedesktop.login1.Session", "LockedHint", nullptr, &raw,
                                                "b") >= 0)
      sd_bus_message_read(MessagePtr(raw).get(), "b", &locked);
    return locked != 0;
  }
};

// A desktop's own screen lock is up: GNOME Shell's (org.gnome.ScreenSaver)
// or, where another program than this one serves it, the lock behind
// org.freedesktop.ScreenSaver (Plasma's, Xfce's).
class DesktopLock : public BusInhibition {
 public:
  // Both tell ActiveChanged.
  DesktopLock(Bus bus, bool ask_freedesktop) : BusInhibition(std::move(bus)), ask_freedesktop_(ask_freedesktop) {
    ListenTo("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver");
    if (ask_freedesktop_) ListenTo("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver");
  }

 private:
  bool Ask() override {
    return Active("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver") ||
           (ask_freedesktop_ && Active("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"));
  }

  bool Active(const char* service, const char* path) {
    if (!BusNameHasOwner(bus_.get(), service)) return false;
    sd_bus_message* raw = nullptr;
    int active = 0;
    if (sd_bus_call_method(bus_.get(), service, path, service, "GetActive", nullptr, &raw, "") >= 0)
      sd_bus_message_read(MessagePtr(raw).get(), "b", &active);
    return active != 0;
  }

  bool ask_freedesktop_;
};

// GNOME's session manager: InhibitedActions is a mask, idle its 8.
class GnomeSession : public BusInhibition {
 public:
  // InhibitedActions is told changed, beside InhibitorAdded and -Removed.
  explicit GnomeSession(Bus bus) : BusInhibition(std::move(bus)) {
    ListenTo("org.gnome.SessionManager", "/org/gnome/SessionManager");
  }

 private:
  bool Ask() override {
    if (!BusNameHasOwner(bus_.get(), "org.gnome.SessionManager")) return false;
    std::uint32_t actions = 0;
    sd_bus_message* raw = nullptr;
    const int r = sd_bus_get_property(bus_.get(), "org.gnome.SessionManager", "/org/gnome/SessionManager",
                                      "org.gnome.SessionManager", "InhibitedActions", nullptr, &raw, "u");
    const MessagePtr reply(raw);
    const bool read = r >= 0 && sd_bus_message_read(raw, "u", &actions) >= 0;
    return read && (actions & kIdle) != 0;
  }

  static constexpr std::uint32_t kIdle = 8;
};

// KDE Plasma's power management (PowerDevil) holds the inhibitions of
// org.freedesktop.ScreenSaver and org.freedesktop.PowerManagement callers;
// its policy agent tells whether any stops the screen's idle changes
// (Plasma 5.27 and 6 alike).
class Plasma : public BusInhibition {
 public:
  // The policy agent tells InhibitionsChanged.
  explicit Plasma(Bus bus) : BusInhibition(std::move(bus)) {
    ListenTo(kAgent, "/org/kde/Solid/PowerManagement/PolicyAgent");
  }

 private:
  bool Ask() override {
    if (!BusNameHasOwner(bus_.get(), kAgent)) return false;
    sd_bus_message* raw = nullptr;
    int held = 0;
    if (sd_bus_call_method(bus_.get(), kAgent, "/org/kde/Solid/PowerManagement/PolicyAgent", kAgent,
                           "HasInhibition", nullptr, &raw, "u", kChangeScreenSettings) >= 0)
      sd_bus_message_read(MessagePtr(raw).get(), "b", &held);
    return held != 0;
  }

  static constexpr const char* kAgent = "org.kde.Solid.PowerManagement.PolicyAgent";
  static constexpr std::uint32_t kChangeScreenSettings = 4;
};

}  // namespace

// A bus is kept where there is one; the service is looked for each time,
// as it may come after this program (or go), and is never started by
// asking.
std::unique_ptr<Inhibition> LogindInhibition() {
  Bus bus = OpenSystemBus();
  if (!bus) return nullptr;
  return std::make_unique<Logind>(std::move(bus));
}

std::unique_ptr<Inhibition> GnomeSessionInhibition() {
  Bus bus = OpenUserBus();
  if (!bus) return nullptr;
  return std::make_unique<GnomeSession>(std::move(bus));
}

std::unique_ptr<Inhibition> PlasmaInhibition() {
  Bus bus = OpenUserBus();
  if (!bus) return nullptr;
  return std::make_unique<Plasma>(std::move(bus));
}

std::vector<std::unique_ptr<Inhibition>> SessionInhibitions(bool serving_screensaver) {
  std::vector<std::unique_ptr<Inhibition>> all;
  if (auto logind = LogindInhibition()) all.push_back(std::move(logind));
  if (auto gnome = GnomeSessionInhibition()) all.push_back(std::move(gnome));
  if (auto plasma = PlasmaInhibition()) all.push_back(std::move(plasma));
  if (Bus bus = OpenSystemBus()) all.push_back(std::make_unique<LockedSession>(std::move(bus)));
  if (Bus bus = OpenUserBus()) all.push_back(std::make_unique<DesktopLock>(std::move(bus), !serving_screensaver));
  return all;
}

}  // namespace tb::idle
