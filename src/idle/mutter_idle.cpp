// GNOME: Mutter's idle monitor fires a watch each time the session has
// been idle for the time asked, counted from the last input.
#include <systemd/sd-bus.h>

#include <utility>

#include "idle/idle_source.h"
#include "platform/posix/bus_names.h"
#include "platform/posix/bus_wait.h"
#include "platform/posix/process_support.h"

namespace tb::idle {

namespace {

constexpr const char* kService = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kInterface = "org.gnome.Mutter.IdleMonitor";

class Mutter : public IdleSource {
 public:
  explicit Mutter(BusPtr bus) : bus_(std::move(bus)) {}

  // Listens for the watch's signal, then asks for the watch.
  bool Watch(unsigned seconds) {
    wanted_ms_ = static_cast<std::uint64_t>(seconds) * 1000;
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal(bus_.get(), &slot, nullptr, kPath, kInterface, "WatchFired", OnFired, this) < 0) return false;
    slot_.reset(slot);
    sd_bus_message* raw = nullptr;
    const int r = sd_bus_call_method(bus_.get(), kService, kPath, kInterface, "AddIdleWatch", nullptr, &raw, "t",
                                     wanted_ms_);
    const MessagePtr reply(raw);
    return r >= 0 && sd_bus_message_read(raw, "u", &watch_) >= 0;
  }

  bool WaitForIdle(std::string& error) override {
    for (;;) {
      const Nanos now = MonotonicNow();
      if (not_before_ > now) {
        if (!Pump(not_before_ - now, error)) return false;
        continue;
      }
      if (not_before_ != 0) {
        // What the watch said until now is dropped: the session's idle
        // time tells whether it has had no input since the count began.
        not_before_ = 0;
        fired_ = false;
        if (IdleMs() >= wanted_ms_) return true;
      }
      if (fired_) {
        fired_ = false;
        return true;
      }
      if (!Pump(-1, error)) return false;
    }
  }

  // The watch fires when the idle time crosses the time watched, counted
  // from the last input: the time must also have passed since now.
  void CountFromNow() override { not_before_ = MonotonicNow() + static_cast<Nanos>(wanted_ms_) * kMillisecond; }

  // The watch fires once per idle period; what it said while the saver ran
  // is read and dropped, and the session's idle time tells whether a new
  // period has lasted the time already.
  void SaverEnded(Nanos ran_for) override {
    while (sd_bus_process(bus_.get(), nullptr) > 0) {
    }
    const std::uint64_t idle_ms = IdleMs();
    fired_ = idle_ms >= wanted_ms_ && static_cast<Nanos>(idle_ms) * kMillisecond < ran_for;
  }

 private:
  // The session's idle time now (0 if it cannot be read).
  std::uint64_t IdleMs() {
    sd_bus_message* raw = nullptr;
    std::uint64_t idle_ms = 0;
    const int r = sd_bus_call_method(bus_.get(), kService, kPath, kInterface, "GetIdletime", nullptr, &raw, "");
    const MessagePtr reply(raw);
    if (r < 0 || sd_bus_message_read(raw, "t", &idle_ms) < 0) idle_ms = 0;
    return idle_ms;
  }

  // Handles what the bus has, waiting for it at most `timeout` (forever
  // when negative); false, with `error` set, when the bus is gone.
  bool Pump(Nanos timeout, std::string& error) {
    const auto end = timeout < 0 ? std::nullopt : std::optional<Nanos>(MonotonicNow() + timeout);
    if (TurnBus(bus_.get(), end) != BusTurn::kLost) return true;
    error = "lost the session bus";
    return false;
  }

  static int OnFired(sd_bus_message* m, void* data, sd_bus_error*) noexcept {
    auto& self = *static_cast<Mutter*>(data);
    std::uint32_t id = 0;
    if (sd_bus_message_read(m, "u", &id) >= 0 && id == self.watch_) self.fired_ = true;
    return 0;
  }

  BusPtr bus_;
  SlotPtr slot_;  // goes before the bus it is on
  std::uint32_t watch_ = 0;
  std::uint64_t wanted_ms_ = 0;
  bool fired_ = false;
  Nanos not_before_ = 0;  // no idle period ends before this
};

}  // namespace

std::unique_ptr<IdleSource> MutterIdle(unsigned seconds) {
  BusPtr bus = OpenUserBus();
  if (!bus) return nullptr;
  sd_bus* b = bus.get();
  auto mutter = std::make_unique<Mutter>(std::move(bus));
  if (!BusNameHasOwner(b, kService) || !mutter->Watch(seconds)) return nullptr;
  return mutter;
}

}  // namespace tb::idle
