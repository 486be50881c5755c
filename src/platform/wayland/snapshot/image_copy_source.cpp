// The screen through ext-image-copy-capture: each output a capture source
// of its own, copied once into shared memory, without the cursor, and
// placed by the output's logical position (resampled where its scale
// differs from the destination's). Newer wlroots compositors offer it
// beside wlr screencopy, which they deprecate; some offer it alone.
#include <algorithm>
#include <memory>

#include "ext-image-capture-source-v1-client-protocol.h"
#include "ext-image-copy-capture-v1-client-protocol.h"
#include "platform/wayland/offered_globals.h"
#include "platform/wayland/snapshot/output_picture.h"
#include "platform/wayland/snapshot/screen_source.h"

namespace tb::wl {

// Owned<T> needs to know how its object is destroyed, so these specialisations stand before the
// first use of each Owned type below.
template <>
struct Destroys<ext_image_copy_capture_manager_v1> {
  static void Of(ext_image_copy_capture_manager_v1* p) { ext_image_copy_capture_manager_v1_destroy(p); }
};
template <>
struct Destroys<ext_output_image_capture_source_manager_v1> {
  static void Of(ext_output_image_capture_source_manager_v1* p) { ext_output_image_capture_source_manager_v1_destroy(p); }
};
template <>
struct Destroys<ext_image_capture_source_v1> {
  static void Of(ext_image_capture_source_v1* p) { ext_image_capture_source_v1_destroy(p); }
};
template <>
struct Destroys<ext_image_copy_capture_session_v1> {
  static void Of(ext_image_copy_capture_session_v1* p) { ext_image_copy_capture_session_v1_destroy(p); }
};
template <>
struct Destroys<ext_image_copy_capture_frame_v1> {
  static void Of(ext_image_copy_capture_frame_v1* p) { ext_image_copy_capture_frame_v1_destroy(p); }
};

namespace {

using CopyManager = Owned<ext_image_copy_capture_manager_v1>;
using SourceManager = Owned<ext_output_image_capture_source_manager_v1>;
using Source = Owned<ext_image_capture_source_v1>;
using Session = Owned<ext_image_copy_capture_session_v1>;
using Frame = Owned<ext_image_copy_capture_frame_v1>;

// The formats Place can use, all of four bytes a pixel. Those with red and blue the other way
// round are taken too, as Place passes that on with the picture.
bool Supported(std::uint32_t format) {
  return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 ||
         format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
}

// One output's copy, from request to result. The session describes the
// buffers it takes (size, formats), then the one frame is copied.
struct Copy {
  wl_shm* shm = nullptr;
  PxRect at;  // the output, in the form's coordinates, when asked (it may go meanwhile)
  Transform transform = Transform::Normal;  // and how its picture is turned
  // Members are destroyed from the last to the first: the image with its buffer, then the frame,
  // the session and the source, so each goes before what it was made from.
  Source source;
  Session session;
  Frame frame;
  int width = 0, height = 0;
  std::uint32_t format = 0;
  bool format_known = false;
  std::unique_ptr<ShmImage> image;
  // Set on every ending, good or bad, since Place waits for it; ok is set by FrameReady alone.
  bool done = false;
  bool ok = false;
};

// The listeners' data is the Copy itself. Each is allocated on its own, so its address stays the
// same when the list in Copies grows.
Copy& Of(void* data) { return *static_cast<Copy*>(data); }

// Replaces the transform noted in Ask with the one this very frame was taken under; the two differ
// if the output was turned in between.
void FrameTransform(void* data, ext_image_copy_capture_frame_v1*, std::uint32_t transform) noexcept {
  Of(data).transform = TransformFrom(static_cast<std::int32_t>(transform));
}
// Nothing here needs the damage or the time, but libwayland aborts on an event whose handler is
// null, so both have an empty one.
void FrameDamage(void*, ext_image_copy_capture_frame_v1*, std::int32_t, std::int32_t, std::int32_t,
                 std::int32_t) noexcept {}
void FramePresented(void*, ext_image_copy_capture_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) noexcept {}
void FrameReady(void* data, ext_image_copy_capture_frame_v1*) noexcept {
  Of(data).done = true;
  Of(data).ok = true;
}
void FrameFailed(void* data, ext_image_copy_capture_frame_v1*, std::uint32_t) noexcept { Of(data).done = true; }
const ext_image_copy_capture_frame_v1_listener kFrameListener = [] {
  ext_image_copy_capture_frame_v1_listener l{};
  l.transform = FrameTransform;
  l.damage = FrameDamage;
  l.presentation_time = FramePresented;
  l.ready = FrameReady;
  l.failed = FrameFailed;
  return l;
}();

// A size too large for int turns negative (3000000000 becomes -1294967296) and is refused by
// SessionDone's check for sizes of zero or less.
void SessionSize(void* data, ext_image_copy_capture_session_v1*, std::uint32_t width, std::uint32_t height) noexcept {
  Of(data).width = static_cast<int>(width);
  Of(data).height = static_cast<int>(height);
}
// The first format of ours among those offered.
void SessionFormat(void* data, ext_image_copy_capture_session_v1*, std::uint32_t format) noexcept {
  Copy& c = Of(data);
  if (!c.format_known && Supported(format)) {
    c.format = format;
    c.format_known = true;
  }
}
void SessionDevice(void*, ext_image_copy_capture_session_v1*, wl_array*) noexcept {}
void SessionDmabufFormat(void*, ext_image_copy_capture_session_v1*, std::uint32_t, wl_array*) noexcept {}
// The buffers are described: the frame is asked for, once.
void SessionDone(void* data, ext_image_copy_capture_session_v1* session) noexcept {
  Copy& c = Of(data);
  // The compositor may describe its buffers again at any time. A second description must not
  // replace the image while the first frame is being copied into it.
  if (c.frame || c.done) return;
  // Without a usable format or size no frame will ever answer, so the copy ends here as failed,
  // and Place does not wait for it in vain.
  if (!c.format_known || c.width <= 0 || c.height <= 0) {
    c.done = true;
    return;
  }
  c.image = ShmImage::Create(c.shm, c.width, c.height, c.format);
  if (!c.image) {
    c.done = true;
    return;
  }
  c.frame.reset(ext_image_copy_capture_session_v1_create_frame(session));
  ext_image_copy_capture_frame_v1_add_listener(c.frame.get(), &kFrameListener, &c);
  // The protocol wants the buffer attached and its damage told before capture. The memory is new,
  // so all of it is damaged: for a 1920x1080 output, 0, 0, 1920, 1080. These requests wait for a
  // later flush, as the one in Ask has passed by the time this runs.
  ext_image_copy_capture_frame_v1_attach_buffer(c.frame.get(), c.image->Buffer());
  ext_image_copy_capture_frame_v1_damage_buffer(c.frame.get(), 0, 0, c.width, c.height);
  ext_image_copy_capture_frame_v1_capture(c.frame.get());
}
// Leaves ok alone: a session stopped after its frame was ready still has a good picture, one
// stopped before counts as failed.
void SessionStopped(void* data, ext_image_copy_capture_session_v1*) noexcept { Of(data).done = true; }
const ext_image_copy_capture_session_v1_listener kSessionListener = [] {
  ext_image_copy_capture_session_v1_listener l{};
  l.buffer_size = SessionSize;
  l.shm_format = SessionFormat;
  l.dmabuf_device = SessionDevice;
  l.dmabuf_format = SessionDmabufFormat;
  l.done = SessionDone;
  l.stopped = SessionStopped;
  return l;
}();

// Owns the copies from Ask until their pictures are placed. Dropping it destroys their protocol
// objects too, so no listener is left with a dangling Copy.
class Copies : public ScreenShot {
 public:
  Copies(wl_display* display, PxRect want, int density) : dpy_(display), want_(want), density_(density) {}
  void Add(std::unique_ptr<Copy> c) { copies_.push_back(std::move(c)); }

  bool Place(ShmImage& dst, PxRect r) override {
    // With no copies at all the condition holds from the start, and nothing is drawn.
    const bool answered = AwaitCopies(
        dpy_, [this] { return std::all_of(copies_.begin(), copies_.end(), [](const auto& c) { return c->done; }); });
    bool all_ok = answered;
    for (const auto& copy : copies_) {
      const Copy& c = *copy;
      // One failed output does not spoil the others: of two, the good one is still placed, and the
      // result is false. The same goes for copies that were ready when the wait ended unanswered.
      if (!c.ok || !c.image) {
        all_ok = false;
        continue;
      }
      // The size is read from the image, not from the Copy's width and height, which a later
      // description may have changed since.
      PlacePicture({c.at, c.transform, false, SwapsRedBlue(c.image->Format()), c.image->Row(0), c.image->Width(),
                    c.image->Height(), c.image->Stride()},
                   dst, want_, r, density_);
    }
    return all_ok;
  }

 private:
  wl_display* dpy_;
  PxRect want_;
  int density_;
  std::vector<std::unique_ptr<Copy>> copies_;
};

class ImageCopy : public ScreenSource {
 public:
  const char* Name() const override { return "ext-image-copy-capture"; }
  ImageCopy(wl_display* display, wl_shm* shm, CopyManager copies, SourceManager sources)
      : dpy_(display), shm_(shm), copies_(std::move(copies)), sources_(std::move(sources)) {}

  // Only sends the requests and returns; the answers are handled when events are next dispatched,
  // and Place waits for those still due.
  std::unique_ptr<ScreenShot> Ask(const ScreenRequest& request) override {
    auto shot = std::make_unique<Copies>(dpy_, request.want, request.density);
    for (const SourceOutput& o : request.outputs) {
      // An output outside the wanted area gets no Copy, so Place neither waits for it nor counts
      // it as failed.
      if (!Overlaps(o.at, request.want)) continue;
      auto c = std::make_unique<Copy>();
      c->shm = shm_;
      c->at = o.at;
      c->transform = o.transform;
      c->source.reset(ext_output_image_capture_source_manager_v1_create_source(sources_.get(), o.output));
      // No options are set; painting the cursor into the picture would be one.
      c->session.reset(ext_image_copy_capture_manager_v1_create_session(copies_.get(), c->source.get(), 0));
      // The session describes its buffers unasked, so the listener is added before any event can
      // be dispatched. The pointer stays good when the Copy is moved into the shot.
      ext_image_copy_capture_session_v1_add_listener(c->session.get(), &kSessionListener, c.get());
      shot->Add(std::move(c));
    }
    // Sends the requests now, so that the compositor can start while the caller goes on to other
    // things.
    wl_display_flush(dpy_);
    return shot;
  }

 private:
  wl_display* dpy_;
  wl_shm* shm_;
  CopyManager copies_;
  SourceManager sources_;
};

}  // namespace

// Both globals are needed: the copies, and outputs as their sources.
std::unique_ptr<ScreenSource> ImageCopySource(const SourceSetting& setting) {
  auto copies = setting.offered.Bind<ext_image_copy_capture_manager_v1>(ext_image_copy_capture_manager_v1_interface, 1);
  auto sources = setting.offered.Bind<ext_output_image_capture_source_manager_v1>(
      ext_output_image_capture_source_manager_v1_interface, 1);
  // If just one of the two was bound, its Owned destroys it on return.
  if (!copies || !sources) return nullptr;
  return std::make_unique<ImageCopy>(setting.display, setting.shm, std::move(copies), std::move(sources));
}

}  // namespace tb::wl
