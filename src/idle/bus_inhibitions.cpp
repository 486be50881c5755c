// Inhibitions held by services on D-Bus, read through sd-bus when asked:
// logind's BlockInhibited on the system bus; on the session bus GNOME's
// session manager's InhibitedActions and Plasma's policy agent.
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "idle/inhibition.h"
#include "platform/posix/bus_names.h"
#include "platform/posix/session_lock.h"

namespace tb::idle {

namespace {

using Bus = BusPtr;

// logind lists the kinds of its block locks, colon-separated:
// "handle-lid-switch:idle:sleep".
class Logind : public Inhibition {
 public:
  explicit Logind(Bus bus) : bus_(std::move(bus)) {}
  bool Held() override {
    if (!BusNameHasOwner(bus_.get(), "org.freedesktop.login1")) return false;
    char* kinds = nullptr;
    if (sd_bus_get_property_string(bus_.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                   "org.freedesktop.login1.Manager", "BlockInhibited", nullptr, &kinds) < 0)
      return false;
    const bool idle = ListsKind(kinds, "idle");
    std::free(kinds);
    return idle;
  }

 private:
  Bus bus_;
};

// The session is locked, as logind's LockedHint tells (set by GNOME,
// Plasma, xss-lock and other lock hosts).
class LockedSession : public Inhibition {
 public:
  explicit LockedSession(Bus bus) : bus_(std::move(bus)) {}
  bool Held() override {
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

 private:
  Bus bus_;
};

// A desktop's own screen lock is up: GNOME Shell's (org.gnome.ScreenSaver)
// or, where another program than this one serves it, the lock behind
// org.freedesktop.ScreenSaver (Plasma's, Xfce's).
class DesktopLock : public Inhibition {
 public:
  DesktopLock(Bus bus, bool ask_freedesktop) : bus_(std::move(bus)), ask_freedesktop_(ask_freedesktop) {}
  bool Held() override {
    return Active("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver") ||
           (ask_freedesktop_ && Active("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"));
  }

 private:
  bool Active(const char* service, const char* path) {
    if (!BusNameHasOwner(bus_.get(), service)) return false;
    sd_bus_message* raw = nullptr;
    int active = 0;
    if (sd_bus_call_method(bus_.get(), service, path, service, "GetActive", nullptr, &raw, "") >= 0)
      sd_bus_message_read(MessagePtr(raw).get(), "b", &active);
    return active != 0;
  }

  Bus bus_;
  bool ask_freedesktop_;
};

// GNOME's session manager: InhibitedActions is a mask, idle its 8.
class GnomeSession : public Inhibition {
 public:
  explicit GnomeSession(Bus bus) : bus_(std::move(bus)) {}
  bool Held() override {
    if (!BusNameHasOwner(bus_.get(), "org.gnome.SessionManager")) return false;
    std::uint32_t actions = 0;
    sd_bus_message* raw = nullptr;
    const int r = sd_bus_get_property(bus_.get(), "org.gnome.SessionManager", "/org/gnome/SessionManager",
                                      "org.gnome.SessionManager", "InhibitedActions", nullptr, &raw, "u");
    const MessagePtr reply(raw);
    const bool read = r >= 0 && sd_bus_message_read(raw, "u", &actions) >= 0;
    return read && (actions & kIdle) != 0;
  }

 private:
  static constexpr std::uint32_t kIdle = 8;
  Bus bus_;
};

// KDE Plasma's power management (PowerDevil) holds the inhibitions of
// org.freedesktop.ScreenSaver and org.freedesktop.PowerManagement callers;
// its policy agent tells whether any stops the screen's idle changes
// (Plasma 5.27 and 6 alike).
class Plasma : public Inhibition {
 public:
  explicit Plasma(Bus bus) : bus_(std::move(bus)) {}
  bool Held() override {
    if (!BusNameHasOwner(bus_.get(), kAgent)) return false;
    sd_bus_message* raw = nullptr;
    int held = 0;
    if (sd_bus_call_method(bus_.get(), kAgent, "/org/kde/Solid/PowerManagement/PolicyAgent", kAgent,
                           "HasInhibition", nullptr, &raw, "u", kChangeScreenSettings) >= 0)
      sd_bus_message_read(MessagePtr(raw).get(), "b", &held);
    return held != 0;
  }

 private:
  static constexpr const char* kAgent = "org.kde.Solid.PowerManagement.PolicyAgent";
  static constexpr std::uint32_t kChangeScreenSettings = 4;
  Bus bus_;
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
