// org.freedesktop.ScreenSaver's inhibitions, served on the session bus
// where nobody else serves them. The calls are answered at once on a
// thread of their own, whatever the idle source is waiting for: a caller
// does not wait for the session to go idle. The main thread only reads
// whether any inhibition is held.
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "idle/inhibition.h"
#include "platform/posix/bus_names.h"
#include "platform/posix/bus_wait.h"
#include "platform/posix/unique_fd.h"

namespace tb::idle {

namespace {

constexpr const char* kName = "org.freedesktop.ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
// Chromium and SDL call the first, Firefox, VLC and older programs the
// second.
constexpr const char* kPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};

// Whether anything is held, shared by the two threads; the serving thread
// tells each change on a descriptor the main thread waits on.
struct Holds {
  std::atomic<bool> held{false};
  UniqueFd changed{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};

  void Set(bool now) {
    if (held.exchange(now) == now) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(changed.get(), &one, sizeof one);
  }
};

// Lives on the serving thread, which owns it.
struct Served {
  BusPtr bus;
  std::map<std::uint32_t, std::string> cookies;  // each inhibition, with its caller's unique name
  std::uint32_t last_cookie = 0;
  bool name_lost = false;
  std::shared_ptr<Holds> holds;
  SlotPtr objects[2], owners, lost;

  void Changed() { holds->Set(!cookies.empty()); }
};

Served& Of(void* data) { return *static_cast<Served*>(data); }

int Inhibit(sd_bus_message* m, void* data, sd_bus_error*) {
  Served& s = Of(data);
  const char* app = nullptr;
  const char* reason = nullptr;
  if (const int r = sd_bus_message_read(m, "ss", &app, &reason); r < 0) return r;
  do ++s.last_cookie;
  while (s.last_cookie == 0 || s.cookies.contains(s.last_cookie));
  s.cookies[s.last_cookie] = sd_bus_message_get_sender(m);
  s.Changed();
  return sd_bus_reply_method_return(m, "u", s.last_cookie);
}

// A cookie is let go by the caller that holds it.
int UnInhibit(sd_bus_message* m, void* data, sd_bus_error* error) {
  Served& s = Of(data);
  std::uint32_t cookie = 0;
  if (const int r = sd_bus_message_read(m, "u", &cookie); r < 0) return r;
  const auto it = s.cookies.find(cookie);
  if (it == s.cookies.end() || it->second != sd_bus_message_get_sender(m))
    return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "no inhibition %u of yours", cookie);
  s.cookies.erase(it);
  s.Changed();
  return sd_bus_reply_method_return(m, "");
}

// A caller that left the bus (quit, crashed) lets go of what it held.
int OwnerChanged(sd_bus_message* m, void* data, sd_bus_error*) {
  Served& s = Of(data);
  const char* name = nullptr;
  const char* before = nullptr;
  const char* after = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0 || name[0] != ':' || after[0] != '\0') return 0;
  std::erase_if(s.cookies, [name](const auto& c) { return c.second == name; });
  s.Changed();
  return 0;
}

// A desktop's own service took the name: its callers are its own now, and
// what it holds is read where the desktop keeps it.
int NameLost(sd_bus_message* m, void* data, sd_bus_error*) {
  Served& s = Of(data);
  const char* name = nullptr;
  if (sd_bus_message_read(m, "s", &name) >= 0 && std::string(name) == kName) {
    s.cookies.clear();
    s.Changed();
    s.name_lost = true;
  }
  return 0;
}

const sd_bus_vtable kVtable[] = {SD_BUS_VTABLE_START(0),
                                 SD_BUS_METHOD("Inhibit", "ss", "u", Inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
                                 SD_BUS_METHOD("UnInhibit", "u", "", UnInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
                                 SD_BUS_VTABLE_END};

void Serve(std::unique_ptr<Served> s) {
  sd_bus* bus = s->bus.get();
  while (!s->name_lost)
    if (TurnBus(bus, std::nullopt) == BusTurn::kLost) break;
  // Gone from the bus, or the name gone to a desktop: nothing is held here.
  s->holds->Set(false);
}

class ServedInhibitions : public Inhibition {
 public:
  explicit ServedInhibitions(std::shared_ptr<Holds> holds) : holds_(std::move(holds)) {}
  bool Held() override {
    std::uint64_t told = 0;  // taken in, if anything was told since the last look
    [[maybe_unused]] const ssize_t n = read(holds_->changed.get(), &told, sizeof told);
    return holds_->held.load();
  }
  int ChangeFd() const override { return holds_->changed.get(); }

 private:
  std::shared_ptr<Holds> holds_;
};

}  // namespace

std::unique_ptr<Inhibition> ScreenSaverService() {
  auto s = std::make_unique<Served>();
  s->holds = std::make_shared<Holds>();
  if (s->holds->changed.get() < 0) return nullptr;
  s->bus = OpenUserBus();
  if (!s->bus) return nullptr;
  sd_bus* bus = s->bus.get();
  // Asked first, so that a desktop's service is never displaced.
  if (BusNameHasOwner(bus, kName)) return nullptr;
  for (int i = 0; i < 2; ++i) {
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_object_vtable(bus, &slot, kPaths[i], kInterface, kVtable, s.get()) < 0) return nullptr;
    s->objects[i].reset(slot);
  }
  sd_bus_slot* slot = nullptr;
  if (sd_bus_match_signal(bus, &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameOwnerChanged", OwnerChanged, s.get()) < 0)
    return nullptr;
  s->owners.reset(slot);
  if (sd_bus_match_signal(bus, &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameLost", NameLost, s.get()) < 0)
    return nullptr;
  s->lost.reset(slot);
  if (sd_bus_request_name(bus, kName, SD_BUS_NAME_ALLOW_REPLACEMENT) < 0) return nullptr;
  auto served = std::make_unique<ServedInhibitions>(s->holds);
  // The thread lives as long as the program; it owns the connection.
  std::thread(Serve, std::move(s)).detach();
  return served;
}

}  // namespace tb::idle
