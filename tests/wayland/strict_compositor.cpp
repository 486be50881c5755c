/*
 * Runs a small Wayland server inside the test, on a thread of its own, that follows the protocol
 * to the letter and notes where its client breaks it. Binding a global or making an object goes
 * through Make, which points the object at Dispatch; Dispatch acts on a few requests by name and
 * keeps the state in Impl. A cover has to commit bare, get its configure and acknowledge it before
 * it may commit a picture. No screen copy here ever yields a picture: it fails, stops or goes
 * unanswered. Calls from the test's thread are queued, run on the server's thread and waited for,
 * so Impl needs no lock.
 */
#include "strict_compositor.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-server.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// The interfaces of the protocols beyond the core, from the code that
// wayland-scanner made for the saver. (Their server headers and the
// client's cannot meet in one file; a dispatcher needs neither.)
extern "C" {
extern const struct wl_interface wp_viewporter_interface;
extern const struct wl_interface zwlr_layer_shell_v1_interface;
extern const struct wl_interface zwlr_screencopy_manager_v1_interface;
extern const struct wl_interface ext_image_copy_capture_manager_v1_interface;
extern const struct wl_interface ext_output_image_capture_source_manager_v1_interface;
}

namespace tb::wltest {


namespace {
// The one size used throughout: the output's mode, the size a cover is configured to and the
// buffer size a capture session asks for.
constexpr int kOutputW = 640, kOutputH = 480;
// Event numbers, in the order the protocols list them.
constexpr std::uint32_t kLayerConfigure = 0;
constexpr std::uint32_t kCopyFailed = 3;
constexpr std::uint32_t kSessionBufferSize = 0, kSessionShmFormat = 1, kSessionDone = 4, kSessionStopped = 5;
// Events are posted by bare number, with arguments read as that event's signature says, so a
// number and the arguments passed with it must be changed together.
constexpr std::uint32_t kFrameFailed = 4;
constexpr std::uint32_t kLayerSurfaceInvalidState = 0;
// Version 5 is the first with wl_pointer's frame event, which PointerFrame sends to clients that
// bind the seat that high.
constexpr int kSeatVersion = 5;

// Input is stamped as sway stamps it: the monotonic clock in milliseconds.
std::uint32_t StampNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 12 s and 345,678,901 ns give 12,345. The cast wraps after some 49 days of uptime, as the
  // protocol's 32-bit times do.
  return static_cast<std::uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1'000'000);
}
}  // namespace

// Every request of every object goes through Dispatch, which acts on the
// few that matter, by name, and takes the rest without a word.
struct StrictCompositor::Impl {
  explicit Impl(StrictCompositor& c) : c(c) {}

  // A surface: a picture attached since its last commit and, for a cover,
  // its layer surface and where its configure stands.
  struct Surface {
    // Set by an attach with a buffer, cleared by one without, and used up by the next commit.
    bool attached = false;
    wl_resource* layer = nullptr;
    wl_resource* sub = nullptr;  // its subsurface role, while there
    // Keeps later commits from making a second configure timer for the same surface.
    bool configure_asked = false;
    bool acked = false;
    wl_event_source* timer = nullptr;
  };

  StrictCompositor& c;
  // Entries are made when the client creates a surface and erased in SurfaceGone. Map nodes stay
  // put, so a Surface pointer stays good while others come and go.
  std::map<wl_resource*, Surface> surfaces;

  // The seat's objects, as the one client has them; the cover the
  // keyboard and pointer are sent to.
  std::vector<wl_resource*> seats;
  wl_resource* keyboard = nullptr;
  wl_resource* pointer = nullptr;
  // The first surface to commit a picture after its acknowledgement; it stays the cover until it
  // is destroyed.
  wl_resource* cover = nullptr;
  bool pointer_plugged = false;
  int pointer_x = 0, pointer_y = 0;
  wl_event_source* keyboard_back = nullptr;

  wl_global* screencopy = nullptr;
  bool screencopy_withdrawn = false;
  // A wl_listener can sit in one list at a time, so resource_made can watch a single client.
  wl_listener client_made{}, resource_made{};

  std::uint32_t Serial() { return wl_display_next_serial(c.display_); }

  // Goes to every seat object still bound, so a pointer plugged in later is heard of by a client
  // that bound the seat before.
  void SendCapabilities() {
    const std::uint32_t caps = WL_SEAT_CAPABILITY_KEYBOARD | (pointer_plugged ? WL_SEAT_CAPABILITY_POINTER : 0);
    for (wl_resource* seat : seats) wl_seat_send_capabilities(seat, caps);
  }

  // The keyboard and the cover may come in either order, so both places that set one call this,
  // and the call that finds the other missing does nothing. The empty array says that no key is
  // held down.
  void KeyboardEnter() {
    if (keyboard == nullptr || cover == nullptr) return;
    wl_array keys;
    wl_array_init(&keys);
    wl_keyboard_send_enter(keyboard, Serial(), cover, &keys);
    wl_array_release(&keys);
    c.keyboard_in_ = true;
  }
  static int KeyboardBack(void* data) {
    Impl& impl = *static_cast<Impl*>(data);
    impl.KeyboardEnter();
    wl_display_flush_clients(impl.c.display_);
    return 0;
  }

  // Like KeyboardEnter, waits for whichever of pointer and cover comes last, then enters where
  // PlugPointerAt put the pointer.
  void PointerEnter() {
    if (pointer == nullptr || cover == nullptr) return;
    wl_pointer_send_enter(pointer, Serial(), cover, wl_fixed_from_int(pointer_x), wl_fixed_from_int(pointer_y));
    PointerFrame();
  }
  void PointerFrame() {
    if (wl_resource_get_version(pointer) >= WL_POINTER_FRAME_SINCE_VERSION) wl_pointer_send_frame(pointer);
  }

  // Shared by seats, keyboards and pointers. It compares before clearing, so the end of an older
  // keyboard leaves a newer one in place.
  static void Forget(wl_resource* r) {
    Impl& impl = Of(wl_resource_get_user_data(r));
    if (impl.keyboard == r) impl.keyboard = nullptr;
    if (impl.pointer == r) impl.pointer = nullptr;
    std::erase(impl.seats, r);
  }

  // Once the client (the saver: one at a time) has heard of the screen
  // copy manager, it hears that the manager is withdrawn, after the
  // globals' first burst.
  static void ClientMade(wl_listener* listener, void* data) {
    // The name impl inside its own initialiser is used for its type alone; the address is worked
    // out from the listener's.
    Impl& impl = *wl_container_of(listener, &impl, client_made);
    wl_client_add_resource_created_listener(static_cast<wl_client*>(data), &impl.resource_made);
  }
  static void ResourceMade(wl_listener* listener, void* data) {
    Impl& impl = *wl_container_of(listener, &impl, resource_made);
    if (std::strcmp(wl_resource_get_class(static_cast<wl_resource*>(data)), "wl_registry") != 0) return;
    // The registry object is made before the globals are announced on it. An idle task runs only
    // after that request has been handled, so the removal follows the announcement.
    wl_event_loop_add_idle(wl_display_get_event_loop(impl.c.display_), Withdraw, &impl);
  }
  static void Withdraw(void* data) {
    Impl& impl = *static_cast<Impl*>(data);
    // A client may make several registries, and each queues this call; the global may be removed
    // only once.
    if (impl.screencopy_withdrawn) return;
    impl.screencopy_withdrawn = true;
    // Removing a global announces that it is gone but leaves it bindable until it is destroyed,
    // which lets Bind catch a client that binds it late.
    wl_global_remove(impl.screencopy);
  }

  // The Impl goes in as the dispatcher's own data, which Dispatch receives. The separate user data
  // is null unless given, and the destroy handlers find the Impl there, so an object with such a
  // handler must be given both.
  wl_resource* Make(wl_client* client, const wl_interface* interface, int version, std::uint32_t id,
                    void* data = nullptr, wl_resource_destroy_func_t gone = nullptr) {
    wl_resource* r = wl_resource_create(client, interface, version, id);
    wl_resource_set_dispatcher(r, Dispatch, this, data, gone);
    return r;
  }

  static Impl& Of(const void* data) { return *static_cast<Impl*>(const_cast<void*>(data)); }

  // Runs for a destroy request and for a client that disconnects. The timer belongs to the event
  // loop and its handle is kept only in the entry, so it is removed before the entry is erased.
  static void SurfaceGone(wl_resource* r) {
    Impl& impl = Of(wl_resource_get_user_data(r));
    if (impl.cover == r) impl.cover = nullptr;
    const auto it = impl.surfaces.find(r);
    if (it == impl.surfaces.end()) return;
    if (it->second.timer != nullptr) wl_event_source_remove(it->second.timer);
    impl.surfaces.erase(it);
  }

  // The surface whose cover `layer` is, if it is still there. (A client
  // that goes may take its objects in any order.)
  Surface* SurfaceOfLayer(wl_resource* layer) {
    for (auto& [resource, s] : surfaces)
      if (s.layer == layer) return &s;
    return nullptr;
  }

  // Without this, a later commit or a configure timer would post an event to a freed layer
  // surface.
  static void LayerGone(wl_resource* r) {
    if (Surface* s = Of(wl_resource_get_user_data(r)).SurfaceOfLayer(r)) s->layer = nullptr;
  }
  static void SubsurfaceGone(wl_resource* r) {
    for (auto& [resource, s] : Of(wl_resource_get_user_data(r)).surfaces)
      if (s.sub == r) s.sub = nullptr;
  }

  struct Timer {
    Impl* impl;
    wl_resource* surface;
  };
  // The event loop holds pointers to these entries; a map keeps them in place as others are added.
  std::map<wl_resource*, Timer> timers;

  // Looks the surface up afresh, since the surface or its layer may have gone while the timer ran.
  static int SendConfigure(void* data) {
    const Timer& t = *static_cast<Timer*>(data);
    if (const auto it = t.impl->surfaces.find(t.surface); it != t.impl->surfaces.end() && it->second.layer)
      wl_resource_post_event(it->second.layer, kLayerConfigure, 1U, static_cast<std::uint32_t>(kOutputW),
                             static_cast<std::uint32_t>(kOutputH));
    return 0;
  }

  // The expected course: the first commit, without a picture, starts the configure timer; the
  // client acknowledges the configure; the next commit brings a picture and makes the surface the
  // cover. A picture before the acknowledgement is a protocol error, which ends the connection.
  // Surfaces without a layer role are left alone.
  void Commit(wl_resource* surface) {
    Surface& s = surfaces[surface];
    const bool with_picture = s.attached;
    s.attached = false;
    if (s.layer == nullptr) return;
    if (with_picture && !s.acked) {
      c.refused_ = true;
      wl_resource_post_error(s.layer, kLayerSurfaceInvalidState, "a picture before the first configure");
      return;
    }
    if (!s.configure_asked) {
      s.configure_asked = true;
      timers[surface] = {this, surface};
      s.timer = wl_event_loop_add_timer(wl_display_get_event_loop(c.display_), SendConfigure, &timers[surface]);
      // A timer set to 0 ms is disarmed, so a delay of 0 becomes 1 ms; otherwise the configure
      // would never come.
      wl_event_source_timer_update(s.timer, std::max(1, static_cast<int>(c.options_.configure_after.count())));
    } else if (s.acked) {
      if (with_picture && cover == nullptr) {
        // The cover shows: the seat's keyboard and pointer go to it.
        cover = surface;
        KeyboardEnter();
        PointerEnter();
      }
      // Counts every commit after the acknowledgement, whether or not it brings a picture.
      ++c.frames_;
    }
  }

  // Handles destruction first, then makes the objects the request asks for, then acts on the
  // request's name. The objects must exist by then, because the branches post events to made[0] or
  // set its destroy handler.
  static int Dispatch(const void* data, void* target, std::uint32_t, const wl_message* msg, wl_argument* args) {
    Impl& impl = Of(data);
    auto* r = static_cast<wl_resource*>(target);
    wl_client* client = wl_resource_get_client(r);
    const int version = wl_resource_get_version(r);
    const std::string interface = wl_resource_get_class(r), name = msg->name;
    if (name == "destroy" || name == "release") {
      // A surface must outlive its role object (the protocol's
      // defunct_role_object); a client that is going may drop them in
      // any order.
      if (interface == "wl_surface")
        if (const auto it = impl.surfaces.find(r);
            it != impl.surfaces.end() && (it->second.layer != nullptr || it->second.sub != nullptr))
          impl.c.role_outlived_ = true;
      // Calls the object's destroy handler, if it has one, which clears the pointers kept to it; r
      // must not be used afterwards.
      wl_resource_destroy(r);
      return 0;
    }
    // The new objects a request makes, in its arguments' order.
    std::vector<wl_resource*> made;
    int arg = 0;
    // Digits (the version a request came with) and '?' (may be null) are not arguments and must
    // not move the count. In "no?ous" the new object is argument 0 and the object after it
    // argument 1, which is why get_layer_surface finds its surface in args[1].
    for (const char* p = msg->signature; *p != '\0'; ++p) {
      if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '?') continue;
      if (*p == 'n') {
        const wl_interface* type = msg->types[arg];
        const bool surface = type == &wl_surface_interface;
        // A new object takes its parent's version, so a pointer has the version its seat was bound
        // with.
        made.push_back(impl.Make(client, type, version, args[arg].n, &impl, surface ? SurfaceGone : nullptr));
        if (surface) impl.surfaces[made.back()] = {};
      }
      ++arg;
    }
    if (interface == "wl_surface" && name == "attach") {
      impl.surfaces[r].attached = args[0].o != nullptr;
    } else if (interface == "wl_surface" && name == "frame") {
      // Answered at once rather than after a repaint, so a client that paces itself by frame
      // callbacks is never held back. The callback is spent after one event, so it is destroyed
      // here.
      wl_callback_send_done(made[0], 0);
      wl_resource_destroy(made[0]);
    } else if (interface == "wl_surface" && name == "commit") {
      impl.Commit(r);
    } else if (interface == "zwlr_layer_shell_v1" && name == "get_layer_surface") {
      // The argument is typed as a bare wl_object, which is the first member of a wl_resource.
      auto* surface = reinterpret_cast<wl_resource*>(args[1].o);
      // Make gave this object no destroy handler; setting the dispatcher again adds the one for
      // its role.
      wl_resource_set_dispatcher(made[0], Dispatch, &impl, &impl, LayerGone);
      impl.surfaces[surface].layer = made[0];
    } else if (interface == "wl_subcompositor" && name == "get_subsurface") {
      wl_resource_set_dispatcher(made[0], Dispatch, &impl, &impl, SubsurfaceGone);
      impl.surfaces[reinterpret_cast<wl_resource*>(args[1].o)].sub = made[0];
    } else if (interface == "zwlr_layer_surface_v1" && name == "ack_configure") {
      // Any acknowledgement counts, whatever serial it carries; the surface may already be gone.
      if (Surface* s = impl.SurfaceOfLayer(r)) {
        s->acked = true;
        impl.c.acked_ = true;
      }
    } else if (interface == "wl_seat" && name == "get_keyboard") {
      wl_resource_set_dispatcher(made[0], Dispatch, &impl, &impl, Forget);
      impl.keyboard = made[0];
      if (impl.cover != nullptr) impl.KeyboardEnter();
    } else if (interface == "wl_seat" && name == "get_pointer") {
      wl_resource_set_dispatcher(made[0], Dispatch, &impl, &impl, Forget);
      impl.pointer = made[0];
      impl.PointerEnter();
    } else if (interface == "zwlr_screencopy_manager_v1") {
      // Whatever capture is asked of this manager, the frame just made fails at once.
      wl_resource_post_event(made[0], kCopyFailed);
    } else if (interface == "ext_image_copy_capture_manager_v1" && name == "create_session") {
      if (impl.c.options_.image_copy == Options::Capture::kStopped) {
        wl_resource_post_event(made[0], kSessionStopped);
      } else {
        wl_resource_post_event(made[0], kSessionBufferSize, static_cast<std::uint32_t>(kOutputW),
                               static_cast<std::uint32_t>(kOutputH));
        wl_resource_post_event(made[0], kSessionShmFormat, static_cast<std::uint32_t>(WL_SHM_FORMAT_XRGB8888));
        wl_resource_post_event(made[0], kSessionDone);
      }
    } else if (interface == "ext_image_copy_capture_frame_v1" && name == "capture") {
      // With kUnanswered the frame gets neither picture nor failure, so the client is left
      // waiting.
      if (impl.c.options_.image_copy != Options::Capture::kUnanswered) wl_resource_post_event(r, kFrameFailed, 0U);
    }
    return 0;
  }

  static void Bind(wl_client* client, void* data, std::uint32_t version, std::uint32_t id,
                   const wl_interface* interface) {
    Impl& impl = Of(data);
    wl_resource* r = impl.Make(client, interface, static_cast<int>(version), id, &impl);
    if (interface == &zwlr_screencopy_manager_v1_interface && impl.screencopy_withdrawn) {
      impl.c.bound_withdrawn_ = true;
      wl_resource_post_error(r, WL_DISPLAY_ERROR_INVALID_OBJECT, "bound after it was withdrawn");
      return;
    }
    if (interface == &wl_seat_interface) {
      wl_resource_set_dispatcher(r, Dispatch, &impl, &impl, Forget);
      impl.seats.push_back(r);
      impl.SendCapabilities();
      return;
    }
    // Only an output has anything to say when bound. Its done event comes last, as it tells the
    // client that the description is complete.
    if (interface != &wl_output_interface) return;
    wl_output_send_geometry(r, 0, 0, 340, 255, WL_OUTPUT_SUBPIXEL_UNKNOWN, "tests", "strict", WL_OUTPUT_TRANSFORM_NORMAL);
    wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, kOutputW, kOutputH, 60000);
    wl_output_send_scale(r, 1);
    wl_output_send_done(r);
  }
  // A bind callback is not told which interface was bound, so each global gets its own instance
  // with the interface built in.
  template <const wl_interface* I>
  static void BindAs(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    Bind(client, data, version, id, I);
  }
};

// The flag is held by reference and must outlive the thread. Each wait lasts at most 20 ms, so
// that is about how long an idle loop takes to notice the stop.
std::thread ServeClients(wl_display* display, const std::atomic<bool>& stop) {
  return std::thread([display, &stop] {
    while (!stop) {
      wl_event_loop_dispatch(wl_display_get_event_loop(display), 20);
      wl_display_flush_clients(display);
    }
  });
}

StrictCompositor::StrictCompositor(const std::string& runtime_dir, Options options)
    : impl_(std::make_unique<Impl>(*this)), options_(options) {
  display_ = wl_display_create();
  wl_display_init_shm(display_);
  Impl* impl = impl_.get();
  wl_global_create(display_, &wl_compositor_interface, 4, impl, Impl::BindAs<&wl_compositor_interface>);
  wl_global_create(display_, &wl_subcompositor_interface, 1, impl, Impl::BindAs<&wl_subcompositor_interface>);
  wl_global_create(display_, &wl_output_interface, 3, impl, Impl::BindAs<&wl_output_interface>);
  wl_global_create(display_, &wp_viewporter_interface, 1, impl, Impl::BindAs<&wp_viewporter_interface>);
  wl_global_create(display_, &zwlr_layer_shell_v1_interface, 1, impl, Impl::BindAs<&zwlr_layer_shell_v1_interface>);
  // Kept, unlike the other globals, because Withdraw needs it to remove it.
  impl->screencopy = wl_global_create(display_, &zwlr_screencopy_manager_v1_interface, 2, impl,
                                      Impl::BindAs<&zwlr_screencopy_manager_v1_interface>);
  if (options.image_copy != Options::Capture::kNotOffered) {
    wl_global_create(display_, &ext_image_copy_capture_manager_v1_interface, 1, impl,
                     Impl::BindAs<&ext_image_copy_capture_manager_v1_interface>);
    wl_global_create(display_, &ext_output_image_capture_source_manager_v1_interface, 1, impl,
                     Impl::BindAs<&ext_output_image_capture_source_manager_v1_interface>);
  }
  if (options.seat)
    wl_global_create(display_, &wl_seat_interface, kSeatVersion, impl, Impl::BindAs<&wl_seat_interface>);
  if (options.withdraw_screencopy) {
    impl->client_made.notify = Impl::ClientMade;
    impl->resource_made.notify = Impl::ResourceMade;
    wl_display_add_client_created_listener(display_, &impl->client_made);
  }
  // Work posted from the test's thread wakes the loop.
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  wake_source_ = wl_event_loop_add_fd(
      wl_display_get_event_loop(display_), wake_, WL_EVENT_READABLE,
      [](int fd, std::uint32_t, void* data) {
        std::uint64_t n = 0;
        // One read empties the counter however many writes it has gathered; RunPosted then takes
        // the whole queue, so no work is left behind.
        if (read(fd, &n, sizeof n) < 0) return 0;
        static_cast<StrictCompositor*>(data)->RunPosted();
        return 0;
      },
      this);
  socket_ = runtime_dir + "/strict-0";
  if (wl_display_add_socket(display_, socket_.c_str()) != 0) throw std::runtime_error("no socket");
  // Started last, once the globals, the wake source and the socket are in place, since the display
  // belongs to this thread from here on.
  thread_ = ServeClients(display_, stop_);
}

// The order matters: once the thread has ended, nothing else touches the display. The clients go
// while Impl still exists, because their objects' destroy handlers use it, and the event sources
// go before the display that owns their loop.
StrictCompositor::~StrictCompositor() {
  stop_ = true;
  thread_.join();
  wl_display_destroy_clients(display_);
  wl_event_source_remove(wake_source_);
  if (impl_->keyboard_back != nullptr) wl_event_source_remove(impl_->keyboard_back);
  wl_display_destroy(display_);
  close(wake_);
}

// Blocks until the work has run and its events are flushed, which is why the lambda may capture
// locals by reference. Called on the compositor's own thread it would wait for itself for ever.
void StrictCompositor::OnItsThread(std::function<void()> work) {
  std::promise<void> done;
  {
    const std::lock_guard lock(posted_mutex_);
    posted_.push_back([&] {
      work();
      wl_display_flush_clients(display_);
      done.set_value();
    });
  }
  const std::uint64_t one = 1;
  if (write(wake_, &one, sizeof one) < 0) throw std::runtime_error("the compositor cannot be woken");
  done.get_future().wait();
}

void StrictCompositor::RunPosted() {
  std::vector<std::function<void()>> work;
  {
    const std::lock_guard lock(posted_mutex_);
    // Takes the queue under the lock but runs it outside, in posting order, so the lock is never
    // held while work runs.
    work.swap(posted_);
  }
  for (const auto& w : work) w();
}

// Without back_after the keyboard stays away. With it, one timer is made and reused; a second call
// before it fires sets the time anew.
void StrictCompositor::KeyboardLeaves(std::optional<std::chrono::milliseconds> back_after) {
  OnItsThread([this, back_after] {
    Impl& impl = *impl_;
    if (impl.keyboard == nullptr || impl.cover == nullptr) return;
    wl_keyboard_send_leave(impl.keyboard, impl.Serial(), impl.cover);
    keyboard_in_ = false;
    if (!back_after) return;
    if (impl.keyboard_back == nullptr)
      impl.keyboard_back = wl_event_loop_add_timer(wl_display_get_event_loop(display_), Impl::KeyboardBack, &impl);
    wl_event_source_timer_update(impl.keyboard_back, std::max(1, static_cast<int>(back_after->count())));
  });
}

// Needs only a keyboard object: the press and release go out even while the keyboard has left the
// cover.
void StrictCompositor::Key() {
  OnItsThread([this] {
    Impl& impl = *impl_;
    if (impl.keyboard == nullptr) return;
    wl_keyboard_send_key(impl.keyboard, impl.Serial(), StampNow(), 30 /* a */, WL_KEYBOARD_KEY_STATE_PRESSED);
    wl_keyboard_send_key(impl.keyboard, impl.Serial(), StampNow(), 30, WL_KEYBOARD_KEY_STATE_RELEASED);
  });
}

// Sends no enter itself. The client is expected to answer the new capability with get_pointer, and
// the enter is sent then, at this place.
void StrictCompositor::PlugPointerAt(int x, int y) {
  OnItsThread([this, x, y] {
    Impl& impl = *impl_;
    impl.pointer_plugged = true;
    impl.pointer_x = x;
    impl.pointer_y = y;
    impl.SendCapabilities();
  });
}

// These are the two conditions of PointerEnter, which is called whenever either comes true, so
// true means that the enter has been sent. They are read on the compositor's thread, which changes
// them.
bool StrictCompositor::PointerIn() {
  bool in = false;
  OnItsThread([&] { in = impl_->pointer != nullptr && impl_->cover != nullptr; });
  return in;
}

// Leaves the stored position alone, so a later enter is still at the place given to PlugPointerAt.
void StrictCompositor::PointerMovesTo(int x, int y) {
  OnItsThread([this, x, y] {
    Impl& impl = *impl_;
    if (impl.pointer == nullptr) return;
    wl_pointer_send_motion(impl.pointer, StampNow(), wl_fixed_from_int(x), wl_fixed_from_int(y));
    impl.PointerFrame();
  });
}

}  // namespace tb::wltest
