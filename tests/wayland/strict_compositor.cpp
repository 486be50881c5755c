/*
 * Runs a small Wayland server whose answers come from one generic dispatcher instead of generated
 * handler tables. A bind makes a resource, its requests arrive in Dispatch, and those that matter
 * change the Surface entry kept for each wl_surface. A cover's first commit starts a timer, the
 * timer sends the configure, and the acknowledgement lets later commits count as frames. All of
 * this runs on the serving thread; the test's thread reads just the atomic results, so the maps
 * need no lock.
 */
#include "strict_compositor.h"

#include <wayland-server.h>

#include <cctype>
#include <cstring>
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
}

namespace tb::wltest {

namespace {
constexpr int kOutputW = 640, kOutputH = 480;
// Event numbers, in the order the protocols list them.
constexpr std::uint32_t kLayerConfigure = 0;
constexpr std::uint32_t kCopyFailed = 3;
constexpr std::uint32_t kLayerSurfaceInvalidState = 0;
}  // namespace

// Every request of every object goes through Dispatch, which acts on the
// few that matter, by name, and takes the rest without a word.
struct StrictCompositor::Impl {
  explicit Impl(StrictCompositor& c) : c(c) {}

  // A surface: a picture attached since its last commit and, for a cover,
  // its layer surface and where its configure stands.
  struct Surface {
    // Set by attaching a buffer, cleared by attaching null and by every commit, so it speaks of
    // one commit alone.
    bool attached = false;
    wl_resource* layer = nullptr;
    bool configure_asked = false;
    bool acked = false;
    // Belongs to this entry; SurfaceGone must remove it before the entry goes.
    wl_event_source* timer = nullptr;
  };

  StrictCompositor& c;
  std::map<wl_resource*, Surface> surfaces;

  // The Impl is passed twice: as the implementation, which Dispatch receives as its first
  // argument, and as user data, which the destroy handlers read. A resource with a `gone` handler
  // therefore needs `data` set.
  wl_resource* Make(wl_client* client, const wl_interface* interface, int version, std::uint32_t id,
                    void* data = nullptr, wl_resource_destroy_func_t gone = nullptr) {
    wl_resource* r = wl_resource_create(client, interface, version, id);
    wl_resource_set_dispatcher(r, Dispatch, this, data, gone);
    return r;
  }

  static Impl& Of(const void* data) { return *static_cast<Impl*>(const_cast<void*>(data)); }

  static void SurfaceGone(wl_resource* r) {
    Impl& impl = Of(wl_resource_get_user_data(r));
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

  // Runs when the client destroys the cover and also when it disconnects. Clearing the pointer
  // keeps a pending SendConfigure from posting to a freed resource.
  static void LayerGone(wl_resource* r) {
    if (Surface* s = Of(wl_resource_get_user_data(r)).SurfaceOfLayer(r)) s->layer = nullptr;
  }

  struct Timer {
    Impl* impl;
    wl_resource* surface;
  };
  // The event loop holds a pointer to an entry here, which works because a std::map never moves
  // its elements when others are added.
  std::map<wl_resource*, Timer> timers;

  // Looks the surface up afresh, since its cover may have gone during the wait. The serial is a
  // fixed 1, and the acknowledgement's serial is not compared with it.
  static int SendConfigure(void* data) {
    const Timer& t = *static_cast<Timer*>(data);
    if (const auto it = t.impl->surfaces.find(t.surface); it != t.impl->surfaces.end() && it->second.layer)
      wl_resource_post_event(it->second.layer, kLayerConfigure, 1U, static_cast<std::uint32_t>(kOutputW),
                             static_cast<std::uint32_t>(kOutputH));
    return 0;
  }

  void Commit(wl_resource* surface) {
    Surface& s = surfaces[surface];
    const bool with_picture = s.attached;
    s.attached = false;
    if (s.layer == nullptr) return;
    // With a delay of 6000 ms, a bare commit at 0 starts the wait; a picture committed at 3000
    // ends here in a protocol error, which is fatal to the client's connection. After the
    // acknowledgement the same commit adds one to frames_.
    if (with_picture && !s.acked) {
      c.refused_ = true;
      wl_resource_post_error(s.layer, kLayerSurfaceInvalidState, "a picture before the first configure");
      return;
    }
    if (!s.configure_asked) {
      s.configure_asked = true;
      timers[surface] = {this, surface};
      s.timer = wl_event_loop_add_timer(wl_display_get_event_loop(c.display_), SendConfigure, &timers[surface]);
      // The timer fires once for each arming. libwayland takes 0 ms as disarming, so a configure
      // is sent only if the delay is at least 1 ms.
      wl_event_source_timer_update(s.timer, static_cast<int>(c.configure_after_.count()));
    } else if (s.acked) {
      ++c.frames_;
    }
  }

  static int Dispatch(const void* data, void* target, std::uint32_t, const wl_message* msg, wl_argument* args) {
    Impl& impl = Of(data);
    auto* r = static_cast<wl_resource*>(target);
    wl_client* client = wl_resource_get_client(r);
    const int version = wl_resource_get_version(r);
    const std::string interface = wl_resource_get_class(r), name = msg->name;
    // Handled first and left at once, because the resource is freed here and nothing below may
    // touch it.
    if (name == "destroy" || name == "release") {
      wl_resource_destroy(r);
      return 0;
    }
    // The new objects a request makes, in its arguments' order.
    std::vector<wl_resource*> made;
    int arg = 0;
    for (const char* p = msg->signature; *p != '\0'; ++p) {
      // Digits (the version a request came with) and '?' (may be null) take no argument, so `arg`
      // must not advance. In get_layer_surface's "no?ous" the new object is argument 0, the
      // surface 1 and the output 2.
      if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '?') continue;
      if (*p == 'n') {
        const wl_interface* type = msg->types[arg];
        const bool surface = type == &wl_surface_interface;
        made.push_back(impl.Make(client, type, version, args[arg].n, &impl, surface ? SurfaceGone : nullptr));
        if (surface) impl.surfaces[made.back()] = {};
      }
      ++arg;
    }
    if (interface == "wl_surface" && name == "attach") {
      impl.surfaces[r].attached = args[0].o != nullptr;
    } else if (interface == "wl_surface" && name == "frame") {
      // Answered at the request itself, without waiting for a commit or a refresh, so the client's
      // drawing is not paced by this output. A callback fires once, hence its destruction.
      wl_callback_send_done(made[0], 0);
      wl_resource_destroy(made[0]);
    } else if (interface == "wl_surface" && name == "commit") {
      impl.Commit(r);
    } else if (interface == "zwlr_layer_shell_v1" && name == "get_layer_surface") {
      auto* surface = reinterpret_cast<wl_resource*>(args[1].o);
      // Make gave this resource no destroy handler; setting the dispatcher again adds LayerGone.
      wl_resource_set_dispatcher(made[0], Dispatch, &impl, &impl, LayerGone);
      impl.surfaces[surface].layer = made[0];
    } else if (interface == "zwlr_layer_surface_v1" && name == "ack_configure") {
      if (Surface* s = impl.SurfaceOfLayer(r)) {
        s->acked = true;
        impl.c.acked_ = true;
      }
    } else if (interface == "zwlr_screencopy_manager_v1") {
      // The manager's destroy has returned above, so this request made a frame, and it fails
      // before any buffer is offered.
      wl_resource_post_event(made[0], kCopyFailed);
    }
    return 0;
  }

  static void Bind(wl_client* client, void* data, std::uint32_t version, std::uint32_t id,
                   const wl_interface* interface) {
    Impl& impl = Of(data);
    wl_resource* r = impl.Make(client, interface, static_cast<int>(version), id, &impl);
    if (interface != &wl_output_interface) return;
    wl_output_send_geometry(r, 0, 0, 340, 255, WL_OUTPUT_SUBPIXEL_UNKNOWN, "tests", "strict", WL_OUTPUT_TRANSFORM_NORMAL);
    wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, kOutputW, kOutputH, 60000);
    wl_output_send_scale(r, 1);
    // Ends the batch: clients take the output's properties as complete only at done.
    wl_output_send_done(r);
  }
  // libwayland's bind callback is not told which interface was bound, so each global gets an
  // instance of its own that knows.
  template <const wl_interface* I>
  static void BindAs(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    Bind(client, data, version, id, I);
  }
};

// The 20 ms timeout bounds how long an idle loop takes to notice `stop`. Events posted by handlers
// sit in buffers until the flush. Both `display` and `stop` must outlive the thread, which the
// caller has to join.
std::thread ServeClients(wl_display* display, const std::atomic<bool>& stop) {
  return std::thread([display, &stop] {
    while (!stop) {
      wl_event_loop_dispatch(wl_display_get_event_loop(display), 20);
      wl_display_flush_clients(display);
    }
  });
}

StrictCompositor::StrictCompositor(const std::string& runtime_dir, std::chrono::milliseconds configure_after)
    : impl_(std::make_unique<Impl>(*this)), configure_after_(configure_after) {
  display_ = wl_display_create();
  // Shared memory is served by libwayland itself, so its requests never reach Dispatch.
  wl_display_init_shm(display_);
  Impl* impl = impl_.get();
  wl_global_create(display_, &wl_compositor_interface, 4, impl, Impl::BindAs<&wl_compositor_interface>);
  wl_global_create(display_, &wl_subcompositor_interface, 1, impl, Impl::BindAs<&wl_subcompositor_interface>);
  wl_global_create(display_, &wl_output_interface, 3, impl, Impl::BindAs<&wl_output_interface>);
  wl_global_create(display_, &wp_viewporter_interface, 1, impl, Impl::BindAs<&wp_viewporter_interface>);
  wl_global_create(display_, &zwlr_layer_shell_v1_interface, 1, impl, Impl::BindAs<&zwlr_layer_shell_v1_interface>);
  wl_global_create(display_, &zwlr_screencopy_manager_v1_interface, 2, impl,
                   Impl::BindAs<&zwlr_screencopy_manager_v1_interface>);
  socket_ = runtime_dir + "/strict-0";
  if (wl_display_add_socket(display_, socket_.c_str()) != 0) throw std::runtime_error("no socket");
  // Started last, once the globals and the socket exist, as the display belongs to the serving
  // thread from here until it is joined.
  thread_ = ServeClients(display_, stop_);
}

StrictCompositor::~StrictCompositor() {
  stop_ = true;
  // The join must come before the display is touched. Destroying the clients then runs SurfaceGone
  // and LayerGone, which need impl_ and the event loop still alive.
  thread_.join();
  wl_display_destroy_clients(display_);
  wl_display_destroy(display_);
}

}  // namespace tb::wltest
