// The screen as the outputs show it, each output's picture placed by its
// logical position (an output of another scale than the pictures' is
// resampled to their density). The pictures come through wlr screencopy
// (copied into shared memory, without the cursor) where the compositor
// offers it, else through KWin's screenshot interface, else through the
// desktop portal (the whole screen in one picture).
#include <poll.h>

#include <algorithm>

#include "platform/clip.h"
#include "platform/posix/process_support.h"
#include "platform/report.h"
#include "platform/wayland/desktop_notice.h"
#include "platform/wayland/kwin_screenshot.h"
#include "platform/wayland/output_picture.h"
#include "platform/wayland/portal_screenshot.h"
#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

namespace {

// One output's copy, from request to result.
struct Copy {
  WlToolkit* tk = nullptr;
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
  c.image = ShmImage::Create(c.tk->Shm(), static_cast<int>(width), static_cast<int>(height), format,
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

}  // namespace

// Holds the copies of the outputs asked for, until they are placed.
struct ScreenCopies {
  PxRect want;  // the part of the screen, in the form's coordinates
  std::vector<std::unique_ptr<Copy>> copies;
  // Or, through KWin: the outputs asked for and where each lies.
  KWinScreenShot::RequestPtr kwin;
  std::vector<PxRect> kwin_at;
};

// Copies what every output shows into the form's persistent image. The
// outputs are asked for their pictures first, and the image made while
// the compositor gets them ready.
bool WlToolkit::CopyScreen(PxRect from, int x, int y) {
  const auto copies = RequestScreen(from);
  return PlaceScreen(*copies, Own(ImageToCopyInto(from, x, y)).Pixels(), {x, y, from.w, from.h});
}

std::unique_ptr<ScreenCopies> WlToolkit::RequestScreen(PxRect want) {
  auto screen = std::make_unique<ScreenCopies>();
  screen->want = want;
  if (!screencopy_ && !kwin_) return screen;  // the portal's picture is taken whole, when placed
  std::vector<std::string> names;
  for (auto& o : outputs_) {
    if (!o->described) continue;
    const PxRect at = OnForm(*o);
    if (!Overlaps(at, want)) continue;
    if (!screencopy_) {
      names.push_back(o->screen_name);
      screen->kwin_at.push_back(at);
      continue;
    }
    auto c = std::make_unique<Copy>();
    c->tk = this;
    c->at = at;
    c->transform = o->transform;
    c->frame.reset(zwlr_screencopy_manager_v1_capture_output(screencopy_.get(), 0, o->output.get()));
    zwlr_screencopy_frame_v1_add_listener(c->frame.get(), &kFrameListener, c.get());
    screen->copies.push_back(std::move(c));
  }
  if (!screencopy_) screen->kwin = kwin_->Ask(names);
  wl_display_flush(dpy_.get());
  return screen;
}

// KWin's pictures: each is what the user sees, at the output's native
// resolution. A refusal ends the saver before anything is covered: a
// black screen in place of the desktop would be a fault without a word.
bool WlToolkit::PlaceKWinScreen(ScreenCopies& screen, ShmImage& dst, PxRect r) {
  const auto result = kwin_->Collect(*screen.kwin, 5 * kSecond);
  if (result.refused) {
    Fatal("KWin lets only installed programs read the screen: install tilebounce (its desktop entry allows it), "
          "run kbuildsycoca5, and start the installed tilebounce");
  }
  if (!result.error.empty()) Report("KWin did not copy the screen: " + Printable(result.error));
  bool all_ok = result.error.empty();
  for (std::size_t i = 0; i < result.pictures.size(); ++i) {
    const auto& p = result.pictures[i];
    if (!p) {
      all_ok = false;
      continue;
    }
    PlacePicture({screen.kwin_at[i], Transform::Normal, false, p->swap_red_blue, p->bytes.data(), p->width,
                  p->height, p->stride},
                 dst, screen.want, r, density_);
  }
  return all_ok;
}

// The portal's picture: the whole screen as the compositor lays it out,
// at the outputs' density. It may take a while the first time, when GNOME
// asks the user whether to allow it. Where it cannot be had the part
// stays the form's colour: a saver that fails to start would leave the
// screen lit, so the screen is still blanked, and the saver says once
// how to let it see the screen.
bool WlToolkit::PlacePortalScreen(ShmImage& dst, PxRect want, PxRect r) {
  PortalScreenShot::Result result;
  if (portal_)
    result = portal_->Take(60 * kSecond, signal_fd_.get());  // a signal ends the saver at once
  else
    result.outcome = PortalScreenShot::Outcome::kMissing;
  if (result.outcome == PortalScreenShot::Outcome::kTaken) {
    const RawPicture& p = *result.picture;
    PlacePicture({{0, 0, bounds_.w, bounds_.h}, Transform::Normal, false, p.swap_red_blue, p.bytes.data(),
                  p.width, p.height, p.stride},
                 dst, want, r, density_);
    return true;
  }
  const int d = density_;
  dst.Fill(r.x * d, r.y * d, r.w * d, r.h * d, OpaquePixel(MainForm()->Settings().back_color));
  switch (result.outcome) {
    case PortalScreenShot::Outcome::kRefused:
      Report("the desktop did not allow a screenshot, so the tiles are blank; to allow it, run \"tilebounce /S\" "
             "once by hand and choose Allow (after a Deny, see GNOME in \"man 6 tilebounce\")");
      // Started on idle, nobody reads that line: the desktop shows it too.
      NoticeOncePerLogin("screenshot-refused", "The screen saver's tiles were blank",
                         "The desktop did not let tilebounce see the screen. To allow it, run \"tilebounce /S\" "
                         "once from a terminal and choose Allow; after a Deny, see GNOME in \"man 6 tilebounce\".");
      break;
    case PortalScreenShot::Outcome::kInterrupted:  // the event loop unloads the saver next
      break;
    case PortalScreenShot::Outcome::kMissing:
      Report("no desktop portal takes screenshots here, so the tiles are blank; install xdg-desktop-portal and your "
             "desktop's portal backend (xdg-desktop-portal-gnome on GNOME)");
      break;
    default:
      Report("the desktop portal took no screenshot (" + Printable(result.error) + "), so the tiles are blank");
  }
  return false;
}

// Waits for the outputs' pictures and puts them into `dst` (the logical
// rectangle `r` of it).
bool WlToolkit::PlaceScreen(ScreenCopies& screen, ShmImage& dst, PxRect r) {
  if (screen.kwin) return PlaceKWinScreen(screen, dst, r);
  if (!screencopy_) return PlacePortalScreen(dst, screen.want, r);
  const int d = density_;
  const PxRect want = screen.want;
  auto& copies = screen.copies;
  // One output that is all of the destination, pixel for pixel: the
  // compositor may copy straight into it.
  if (copies.size() == 1 && d == 1 && r == PxRect{0, 0, dst.Width(), dst.Height()} && copies[0]->at == want &&
      copies[0]->transform == Transform::Normal)
    copies[0]->direct = &dst;
  const bool answered = DispatchUntil(
      [&copies] { return std::all_of(copies.begin(), copies.end(), [](const auto& c) { return c->done; }); },
      5 * kSecond);
  // (A connection that failed meanwhile is reported by the event loop.)
  if (!answered && wl_display_get_error(dpy_.get()) == 0)
    Report("the compositor did not copy the screen");

  bool all_ok = answered;
  for (const auto& copy : copies) {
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
                 dst, want, r, d);
  }
  return all_ok;
}

// Runs the listeners until `done` holds, the connection fails or
// `timeout` passes. Input that comes meanwhile waits for the event loop.
bool WlToolkit::DispatchUntil(const std::function<bool()>& done, Nanos timeout) {
  wl_display* dpy = dpy_.get();
  const Nanos end = Now() + timeout;
  while (!done()) {
    while (wl_display_prepare_read(dpy) != 0)
      if (wl_display_dispatch_pending(dpy) < 0) return false;
    if (done()) {
      wl_display_cancel_read(dpy);
      break;
    }
    wl_display_flush(dpy);
    const Nanos left = end - Now();
    if (left <= 0) {
      wl_display_cancel_read(dpy);
      return false;
    }
    pollfd fd{wl_display_get_fd(dpy), POLLIN, 0};
    const int ms = static_cast<int>(std::min<Nanos>(left / kMillisecond + 1, 1000));
    if (poll(&fd, 1, ms) > 0) {
      if (wl_display_read_events(dpy) < 0) return false;
    } else {
      wl_display_cancel_read(dpy);
    }
    if (wl_display_dispatch_pending(dpy) < 0) return false;
  }
  return true;
}

}  // namespace tb::wl
