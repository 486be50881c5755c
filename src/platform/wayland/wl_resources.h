#pragma once
// Owning handles for the Wayland objects the backend creates: each is
// destroyed (or released) when it goes out of scope, so every way out of
// the program takes the saver's surfaces off the screen before the
// connection closes.
#include <wayland-client.h>

#include <cstdint>
#include <memory>

#include "platform/posix/unique_fd.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace tb::wl {

// How an object of kind T is destroyed (or released): given here for the
// core protocol's kinds and the two the core uses (viewporter,
// xdg-output), and for each other protocol's beside the code that uses
// it, so that Owned<T> holds objects of any of them.
template <typename T>
struct Destroys;

template <> struct Destroys<wl_registry> { static void Of(wl_registry* p) { wl_registry_destroy(p); } };
template <> struct Destroys<wl_compositor> { static void Of(wl_compositor* p) { wl_compositor_destroy(p); } };
template <> struct Destroys<wl_subcompositor> { static void Of(wl_subcompositor* p) { wl_subcompositor_destroy(p); } };
template <> struct Destroys<wl_shm> { static void Of(wl_shm* p) { wl_shm_destroy(p); } };
template <> struct Destroys<wl_surface> { static void Of(wl_surface* p) { wl_surface_destroy(p); } };
template <> struct Destroys<wl_subsurface> { static void Of(wl_subsurface* p) { wl_subsurface_destroy(p); } };
template <> struct Destroys<wl_buffer> { static void Of(wl_buffer* p) { wl_buffer_destroy(p); } };
template <> struct Destroys<wl_shm_pool> { static void Of(wl_shm_pool* p) { wl_shm_pool_destroy(p); } };
template <> struct Destroys<wl_region> { static void Of(wl_region* p) { wl_region_destroy(p); } };
template <> struct Destroys<wl_callback> { static void Of(wl_callback* p) { wl_callback_destroy(p); } };
template <> struct Destroys<wp_viewporter> { static void Of(wp_viewporter* p) { wp_viewporter_destroy(p); } };
template <> struct Destroys<wp_viewport> { static void Of(wp_viewport* p) { wp_viewport_destroy(p); } };
template <>
struct Destroys<zxdg_output_manager_v1> {
  static void Of(zxdg_output_manager_v1* p) { zxdg_output_manager_v1_destroy(p); }
};
template <> struct Destroys<zxdg_output_v1> { static void Of(zxdg_output_v1* p) { zxdg_output_v1_destroy(p); } };

// Some objects have a release request from some version on; before it
// they can only be forgotten.
template <typename T>
void ReleaseOrForget(T* p, std::uint32_t since, void (*release)(T*)) {
  auto* proxy = reinterpret_cast<wl_proxy*>(p);
  if (wl_proxy_get_version(proxy) >= since)
    release(p);
  else
    wl_proxy_destroy(proxy);
}
template <> struct Destroys<wl_output> { static void Of(wl_output* p) { ReleaseOrForget(p, 3, wl_output_release); } };
template <> struct Destroys<wl_seat> { static void Of(wl_seat* p) { ReleaseOrForget(p, 5, wl_seat_release); } };
template <>
struct Destroys<wl_keyboard> {
  static void Of(wl_keyboard* p) { ReleaseOrForget(p, 3, wl_keyboard_release); }
};
template <>
struct Destroys<wl_pointer> {
  static void Of(wl_pointer* p) { ReleaseOrForget(p, 3, wl_pointer_release); }
};

struct Destroyer {
  template <typename T>
  void operator()(T* p) const {
    Destroys<T>::Of(p);
  }
};

template <typename T>
using Owned = std::unique_ptr<T, Destroyer>;

// Binds the global `name` at the version both sides know.
template <typename T>
T* BindGlobal(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
              std::uint32_t wanted) {
  return static_cast<T*>(wl_registry_bind(registry, name, interface, offered < wanted ? offered : wanted));
}

struct DisplayDisconnect {
  void operator()(wl_display* d) const { wl_display_disconnect(d); }
};
using DisplayPtr = std::unique_ptr<wl_display, DisplayDisconnect>;

using SurfacePtr = Owned<wl_surface>;
using SubsurfacePtr = Owned<wl_subsurface>;
using BufferPtr = Owned<wl_buffer>;
using RegionPtr = Owned<wl_region>;

// An image in shared memory that the compositor can show: 32 bits per
// pixel, `format` a wl_shm format (XRGB8888 unless the compositor asks
// for another, as a screen copy may). The pixels stay mapped for the
// image's lifetime; the buffer is made on first use.
class ShmImage {
 public:
  // nullptr if the memory cannot be had, or the size is more than a shm
  // pool can hold.
  static std::unique_ptr<ShmImage> Create(wl_shm* shm, int width, int height,
                                          std::uint32_t format = WL_SHM_FORMAT_XRGB8888,
                                          int stride = 0);
  // Made only by Create.
  class Key {
    friend class ShmImage;
    Key() = default;
  };
  ShmImage(Key, wl_shm* shm, UniqueFd fd, void* data, int w, int h, int stride,
           std::uint32_t format);
  ~ShmImage();
  ShmImage(const ShmImage&) = delete;
  ShmImage& operator=(const ShmImage&) = delete;

  int Width() const { return w_; }
  int Height() const { return h_; }
  int Stride() const { return stride_; }
  std::uint32_t Format() const { return format_; }
  std::size_t Bytes() const { return static_cast<std::size_t>(stride_) * static_cast<std::size_t>(h_); }
  // The memory mapped: the picture and a spare row.
  std::size_t Mapped() const { return Bytes() + static_cast<std::size_t>(stride_); }
  std::uint32_t* Row(int y) const {
    return reinterpret_cast<std::uint32_t*>(static_cast<char*>(data_) +
                                            static_cast<std::ptrdiff_t>(y) * stride_);
  }
  // Fills the rectangle with `pixel` (0xAARRGGBB in the buffer's order).
  void Fill(int x, int y, int w, int h, std::uint32_t pixel);
  wl_buffer* Buffer();
  // A buffer of its own over the rectangle (x, y, w, h) of the image,
  // which must lie inside it: the same memory, nothing copied.
  Owned<wl_buffer> Part(int x, int y, int w, int h);

 private:
  wl_shm* shm_;
  UniqueFd fd_;
  void* data_;
  int w_, h_, stride_;
  std::uint32_t format_;
  Owned<wl_shm_pool> pool_;
  BufferPtr buffer_;
};

}  // namespace tb::wl
