// A Wayland compositor with ext-idle-notify-v1 says when the seat has
// been idle for the time asked ("idled"), and when input came ("resumed").
#include <poll.h>
#include <wayland-client.h>

#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle/idle_source.h"

namespace tb::idle {

namespace {

class WaylandNotifications : public IdleSource {
 public:
  explicit WaylandNotifications(wl_display* dpy) : dpy_(dpy) {}
  ~WaylandNotifications() override {
    if (notification_ != nullptr) ext_idle_notification_v1_destroy(notification_);
    if (notifier_ != nullptr) ext_idle_notifier_v1_destroy(notifier_);
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    wl_display_disconnect(dpy_);
  }
  WaylandNotifications(const WaylandNotifications&) = delete;
  WaylandNotifications& operator=(const WaylandNotifications&) = delete;

  bool Watch(unsigned seconds) {
    wl_registry* registry = wl_display_get_registry(dpy_);
    static const wl_registry_listener kRegistry = {OnGlobal, [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry, &kRegistry, this);
    const bool answered = wl_display_roundtrip(dpy_) >= 0;
    wl_registry_destroy(registry);
    if (!answered || notifier_ == nullptr || seat_ == nullptr) return false;
    notification_ = ext_idle_notifier_v1_get_idle_notification(notifier_, seconds * 1000, seat_);
    static const ext_idle_notification_v1_listener kNotification = {
        [](void* data, ext_idle_notification_v1*) {
          auto& self = *static_cast<WaylandNotifications*>(data);
          self.idled_ = self.idle_now_ = true;
        },
        [](void* data, ext_idle_notification_v1*) {
          auto& self = *static_cast<WaylandNotifications*>(data);
          self.idle_now_ = false;
          self.resumed_ = true;
        }};
    ext_idle_notification_v1_add_listener(notification_, &kNotification, this);
    return wl_display_roundtrip(dpy_) >= 0;
  }

  bool WaitForIdle(std::string& error) override {
    while (!idled_) {
      if (wl_display_dispatch(dpy_) < 0) {
        error = "lost the connection to the Wayland compositor";
        return false;
      }
    }
    idled_ = false;
    resumed_ = false;
    return true;
  }

  // Reads what came while the saver ran, without waiting: input then, and
  // idle since for the time watched, is a new period that has lasted it.
  void SaverEnded(Nanos) override {
    if (wl_display_prepare_read(dpy_) == 0) {
      pollfd fd{wl_display_get_fd(dpy_), POLLIN, 0};
      if (poll(&fd, 1, 0) > 0)
        wl_display_read_events(dpy_);
      else
        wl_display_cancel_read(dpy_);
    }
    wl_display_dispatch_pending(dpy_);
    idled_ = resumed_ && idle_now_;
  }

 private:
  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t) {
    auto& self = *static_cast<WaylandNotifications*>(data);
    if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
      self.notifier_ = static_cast<ext_idle_notifier_v1*>(
          wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && self.seat_ == nullptr)
      self.seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  }

  wl_display* dpy_;
  ext_idle_notifier_v1* notifier_ = nullptr;
  wl_seat* seat_ = nullptr;
  ext_idle_notification_v1* notification_ = nullptr;
  bool idled_ = false;    // an idle period reached the time watched
  bool idle_now_ = false;  // the last word was "idled"
  bool resumed_ = false;   // input came since the saver started
};

}  // namespace

std::unique_ptr<IdleSource> WaylandIdle(unsigned seconds) {
  wl_display* dpy = wl_display_connect(nullptr);
  if (dpy == nullptr) return nullptr;
  auto source = std::make_unique<WaylandNotifications>(dpy);
  if (!source->Watch(seconds)) return nullptr;
  return source;
}

}  // namespace tb::idle
