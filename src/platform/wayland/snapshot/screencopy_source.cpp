// The screen through wlr screencopy: each output's picture copied into
// shared memory, without the cursor, and placed by the output's logical
// position (resampled where its scale differs from the destination's).
#include <algorithm>

#include "platform/wayland/snapshot/output_picture.h"
#include "platform/wayland/snapshot/screen_source.h"
#include "platform/wayland/snapshot/screencopy_protocol.h"

namespace tb::wl {

namespace {

// One output's copy, from request to result.
struct Copy {
  wl_shm* shm = nullptr;
  PxRect at;  // the output, in the form's coordinates, when asked (it may go meanwhile)
  Transform transform = Transform::Normal;  // and how its picture is turned
  Owned<zwlr_screencopy_frame_v1> frame;
  // Where the compositor copies to: the destination itself when it has
  // the very size, format and layout the compositor asks for, else an
  // image of our own that is converted after.
  ShmImage* direct = nullptr;
  bool into_direct = false;
  std::unique_ptr<ShmImage> image;
  bool y_invert = false;
  bool done = false;
  bool ok = false;
};

Copy& Of(void* data) { return *static_cast<Copy*>(data); }

bool Supported(std::uint32_t format) {
  return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 ||
         format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
}

void FrameBuffer(void* data, zwlr_screencopy_frame_v1* frame, std::uint32_t format,
                 std::uint32_t width, std::uint32_t height, std::uint32_t stride) noexcept {
  Copy& c = Of(data);
  if (c.image || c.into_direct || !Supported(format)) return;
  if (c.direct != nullptr && c.direct->Format() == format && c.direct->Width() == static_cast<int>(width) &&
      c.direct->Height() == static_cast<int>(height) && c.direct->Stride() == static_cast<int>(stride)) {
    c.into_direct = true;
    zwlr_screencopy_frame_v1_copy(frame, c.direct->Buffer());
    return;
  }
  c.image = ShmImage::Create(c.shm, static_cast<int>(width), static_cast<int>(height), format,
                             static_cast<int>(stride));
  if (!c.image || c.image->Stride() != static_cast<int>(stride)) {
    c.image.reset();
    c.done = true;
    return;
  }
  zwlr_screencopy_frame_v1_copy(frame, c.image->Buffer());
}
void FrameFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) noexcept {
  Of(data).y_invert = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void FrameReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) noexcept {
  Of(data).done = true;
  Of(data).ok = true;
}
void FrameFailed(void* data, zwlr_screencopy_frame_v1*) noexcept { Of(data).done = true; }
void FrameDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) {}
void FrameDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void FrameBufferDone(void*, zwlr_screencopy_frame_v1*) {}
const zwlr_screencopy_frame_v1_listener kFrameListener = {FrameBuffer, FrameFlags,  FrameReady,
                                                          FrameFailed, FrameDamage, FrameDmabuf,
                                                          FrameBufferDone};

class Copies : public ScreenShot {
 public:
  Copies(wl_display* display, PxRect want, int density) : dpy_(display), want_(want), density_(density) {}
  void Add(std::unique_ptr<Copy> c) { copies_.push_back(std::move(c)); }
  bool Place(ShmImage& dst, PxRect r) override;

 private:
  wl_display* dpy_;
  PxRect want_;
  int density_;
  std::vector<std::unique_ptr<Copy>> copies_;
};

bool Copies::Place(ShmImage& dst, PxRect r) {
  // One output that is all of the destination, pixel for pixel: the
  // compositor may copy straight into it.
  if (copies_.size() == 1 && density_ == 1 && r == PxRect{0, 0, dst.Width(), dst.Height()} &&
      copies_[0]->at == want_ && copies_[0]->transform == Transform::Normal)
    copies_[0]->direct = &dst;
  const bool answered = AwaitCopies(
      dpy_, [this] { return std::all_of(copies_.begin(), copies_.end(), [](const auto& c) { return c->done; }); });

  bool all_ok = answered;
  for (const auto& copy : copies_) {
    const Copy& c = *copy;
    if (!c.ok || (!c.image && !c.into_direct)) {
      all_ok = false;
      continue;
    }
    if (c.into_direct) {
      if (c.y_invert)
        for (int top = 0, bottom = dst.Height() - 1; top < bottom; ++top, --bottom)
          std::swap_ranges(dst.Row(top), dst.Row(top) + dst.Width(), dst.Row(bottom));
      continue;
    }
    PlacePicture({c.at, c.transform, c.y_invert, SwapsRedBlue(c.image->Format()), c.image->Row(0),
                  c.image->Width(), c.image->Height(), c.image->Stride()},
                 dst, want_, r, density_);
  }
  return all_ok;
}

class Screencopy : public ScreenSource {
 public:
  const char* Name() const override { return "wlr screencopy"; }
  Screencopy(wl_display* display, wl_shm* shm, Owned<zwlr_screencopy_manager_v1> manager)
      : dpy_(display), shm_(shm), manager_(std::move(manager)) {}

  std::unique_ptr<ScreenShot> Ask(const ScreenRequest& request) override {
    auto shot = std::make_unique<Copies>(dpy_, request.want, request.density);
    for (const SourceOutput& o : request.outputs) {
      if (!Overlaps(o.at, request.want)) continue;
      auto c = std::make_unique<Copy>();
      c->shm = shm_;
      c->at = o.at;
      c->transform = o.transform;
      c->frame.reset(zwlr_screencopy_manager_v1_capture_output(manager_.get(), 0, o.output));
      zwlr_screencopy_frame_v1_add_listener(c->frame.get(), &kFrameListener, c.get());
      shot->Add(std::move(c));
    }
    wl_display_flush(dpy_);
    return shot;
  }

 private:
  wl_display* dpy_;
  wl_shm* shm_;
  Owned<zwlr_screencopy_manager_v1> manager_;
};

}  // namespace

// Version 2 at most: it offers shared-memory copies only, and the copy
// may be asked for as soon as its buffer is described.
std::unique_ptr<ScreenSource> ScreencopySource(const SourceSetting& setting) {
  auto manager = setting.offered.Bind<zwlr_screencopy_manager_v1>(zwlr_screencopy_manager_v1_interface, 2);
  if (!manager) return nullptr;
  return std::make_unique<Screencopy>(setting.display, setting.shm, std::move(manager));
}

}  // namespace tb::wl
