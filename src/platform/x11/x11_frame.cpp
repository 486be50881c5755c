// Drawing the form: its picture boxes straight into its window, each
// visible pixel once per frame, the whole frame inside one server grab.
#include "platform/x11/x11_toolkit.h"

namespace tb::x11 {

void X11Toolkit::DrawFrame() {
  if (!scene_.Drawn()) whole_frame_serial_ = NextRequest(dpy_.get());
  Draw(scene_.Next(Layers(), FormBounds()));
}

// Exposures are repainted as the last frame left the window (even while a
// tick runs), so that it shows only whole frames. Frames shift what the
// window shows, and one drawn before the exposure was seen may have
// carried its stale pixels along: the next frame is drawn whole.
void X11Toolkit::RepaintExposed() {
  if (exposed_.Empty()) return;
  const PxRect area = exposed_;
  exposed_ = {};
  Draw(scene_.Repaint(area));
  RedrawWhole();
}

// The grab keeps every other client (a compositor, a screenshot) from
// seeing part of a frame. It spans requests only, sent in one flush: no
// wait and no round trip, so a stopped saver cannot hold the display.
void X11Toolkit::Draw(const FramePlan& plan) {
  if (plan.shifts.empty() && plan.copies.empty() && plan.background.empty()) return;
  Display* d = dpy_.get();
  const Window win = FormId();
  GC gc = draw_gc_.get();
  std::vector<XRectangle> rects;
  const auto to_x = [&rects](const std::vector<PxRect>& pieces) {
    rects.clear();
    for (const PxRect& r : pieces)
      rects.push_back({static_cast<short>(r.x), static_cast<short>(r.y),
                       static_cast<unsigned short>(r.w), static_cast<unsigned short>(r.h)});
  };
  XGrabServer(d);
  if (!plan.shifts.empty()) {
    GC shift = shift_gc_.get();
    for (const FramePlan::Shift& s : plan.shifts) {
      to_x(s.clip);
      XSetClipRectangles(d, shift, 0, 0, rects.data(), static_cast<int>(rects.size()), Unsorted);
      XCopyArea(d, win, win, shift, s.from.x, s.from.y, static_cast<unsigned>(s.from.w),
                static_cast<unsigned>(s.from.h), s.from.x + s.dx, s.from.y + s.dy);
    }
  }
  if (!plan.background.empty()) {
    if (PictureData* form_image = MainForm()->CurrentImage()) {
      const Pixmap image = Own(*form_image).Id();
      for (const PxRect& r : plan.background)
        XCopyArea(d, image, win, gc, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h),
                  r.x, r.y);
    } else {
      to_x(plan.background);
      XSetForeground(d, gc, PixelFor(MainForm()->Settings().back_color));
      XFillRectangles(d, win, gc, rects.data(), static_cast<int>(rects.size()));
    }
  }
  for (const FramePlan::Copy& c : plan.copies) {
    XCopyArea(d, Own(Boxes()[c.layer].Image()).Id(), win, gc, c.src_x, c.src_y,
              static_cast<unsigned>(c.dest.w), static_cast<unsigned>(c.dest.h), c.dest.x, c.dest.y);
  }
  XUngrabServer(d);
  XFlush(d);
}

}  // namespace tb::x11
