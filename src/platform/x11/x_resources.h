#pragma once
// Owning wrappers for the X resources the backend creates: each frees its
// resource when it goes out of scope, so every way out of the program
// releases them in order (tiles before the form window, all before the
// display is closed).
#include <X11/Xlib.h>

#include <memory>
#include <utility>

#include "platform/posix/unique_fd.h"

namespace tb::x11 {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// An XID freed with `Free`.
template <int (*Free)(Display*, XID)>
class Resource {
 public:
  Resource() = default;
  Resource(Display* d, XID id) : d_(d), id_(id) {}
  ~Resource() { reset(); }
  Resource(Resource&& o) noexcept : d_(o.d_), id_(std::exchange(o.id_, 0)) {}
  Resource& operator=(Resource&& o) noexcept {
    if (this != &o) {
      reset();
      d_ = o.d_;
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  XID get() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  void reset() {
    if (id_ != 0) Free(d_, id_);
    id_ = 0;
  }

 private:
  Display* d_ = nullptr;
  XID id_ = 0;
};

using WindowRes = Resource<XDestroyWindow>;
using PixmapRes = Resource<XFreePixmap>;
using CursorRes = Resource<XFreeCursor>;

class GCRes {
 public:
  GCRes() = default;
  GCRes(Display* d, GC gc) : d_(d), gc_(gc) {}
  ~GCRes() {
    if (gc_) XFreeGC(d_, gc_);
  }
  GCRes(GCRes&& o) noexcept : d_(o.d_), gc_(std::exchange(o.gc_, nullptr)) {}
  GCRes& operator=(GCRes&& o) noexcept {
    std::swap(d_, o.d_);
    std::swap(gc_, o.gc_);
    return *this;
  }
  GC get() const { return gc_; }

 private:
  Display* d_ = nullptr;
  GC gc_ = nullptr;
};


}  // namespace tb::x11
