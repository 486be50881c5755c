// A Wayland compositor says when the seat has been idle for the time
// asked ("idled"), and when input came after ("resumed"): through
// ext-idle-notify-v1 where it has it, else through KDE's older idle
// protocol (sway 1.7 and earlier), which says the same two things. Both
// hold back while a visible window holds an idle inhibitor.
#include <wayland-client.h>

#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "idle/idle_source.h"
#include "platform/wayland/read_events.h"

namespace tb::idle {

namespace {

class WaylandNotifications : public IdleSource {
 public:
  explicit WaylandNotifications(wl_display* dpy) : dpy_(dpy) {}
  ~WaylandNotifications() override {
    Drop();
    if (notifier_ != nullptr) ext_idle_notifier_v1_destroy(notifier_);
    if (kde_idle_ != nullptr) org_kde_kwin_idle_destroy(kde_idle_);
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
    if (!answered || seat_ == nullptr || (notifier_ == nullptr && kde_idle_ == nullptr)) return false;
    wanted_ms_ = seconds * 1000;
    Ask();
    return wl_display_roundtrip(dpy_) >= 0;
  }

  // A new notification counts from its asking (or from input after it),
  // in both protocols: the old one, and what it said, are dropped.
  void CountFromNow() override {
    Drop();
    idled_ = idle_now_ = resumed_ = false;
    Ask();
    wl_display_flush(dpy_);
  }

  bool WaitForIdle(std::string& error) override {
    while (!idled_) {
      if (!wl::ReadEvents(dpy_, std::nullopt)) {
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
  // (A connection that failed meanwhile is told by the next wait.)
  void SaverEnded(Nanos) override {
    wl::ReadEvents(dpy_, WaitSet::kNow);
    idled_ = resumed_ && idle_now_;
  }

 private:
  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t) noexcept {
    auto& self = *static_cast<WaylandNotifications*>(data);
    if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
      self.notifier_ = static_cast<ext_idle_notifier_v1*>(
          wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0)
      self.kde_idle_ =
          static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && self.seat_ == nullptr)
      self.seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  }

  // Asks for a notification after the time watched, in the newer protocol
  // where there is one.
  void Ask() {
    if (notifier_ != nullptr) {
      static const ext_idle_notification_v1_listener kNotification = {Idled, Resumed};
      notification_ = ext_idle_notifier_v1_get_idle_notification(notifier_, wanted_ms_, seat_);
      ext_idle_notification_v1_add_listener(notification_, &kNotification, this);
    } else {
      static const org_kde_kwin_idle_timeout_listener kTimeout = {Idled, Resumed};
      kde_timeout_ = org_kde_kwin_idle_get_idle_timeout(kde_idle_, seat_, wanted_ms_);
      org_kde_kwin_idle_timeout_add_listener(kde_timeout_, &kTimeout, this);
    }
  }
  void Drop() {
    if (notification_ != nullptr) ext_idle_notification_v1_destroy(notification_);
    if (kde_timeout_ != nullptr) org_kde_kwin_idle_timeout_release(kde_timeout_);
    notification_ = nullptr;
    kde_timeout_ = nullptr;
  }

  // Either protocol's two events.
  template <typename Notification>
  static void Idled(void* data, Notification*) noexcept {
    auto& self = *static_cast<WaylandNotifications*>(data);
    self.idled_ = self.idle_now_ = true;
  }
  template <typename Notification>
  static void Resumed(void* data, Notification*) noexcept {
    auto& self = *static_cast<WaylandNotifications*>(data);
    self.idle_now_ = false;
    self.resumed_ = true;
  }

  wl_display* dpy_;
  std::uint32_t wanted_ms_ = 0;
  ext_idle_notifier_v1* notifier_ = nullptr;
  org_kde_kwin_idle* kde_idle_ = nullptr;
  wl_seat* seat_ = nullptr;
  ext_idle_notification_v1* notification_ = nullptr;
  org_kde_kwin_idle_timeout* kde_timeout_ = nullptr;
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
