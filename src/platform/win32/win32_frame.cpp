// Drawing the form on Windows: the picture boxes into the form's back
// buffer, each visible pixel once per frame, then the frame onto the
// screen with one copy, so that it is seen whole or not at all.
#include "platform/win32/win32_toolkit.h"

#include <optional>

namespace tb::win32 {

namespace {

struct RegionDeleter {
  void operator()(HRGN r) const { DeleteObject(r); }
};
using RegionHandle = std::unique_ptr<std::remove_pointer_t<HRGN>, RegionDeleter>;

RegionHandle RegionOf(const std::vector<PxRect>& pieces) {
  RegionHandle region(CreateRectRgn(0, 0, 0, 0));
  for (const PxRect& p : pieces) {
    RegionHandle piece(CreateRectRgn(p.x, p.y, p.x + p.w, p.y + p.h));
    CombineRgn(region.get(), region.get(), piece.get(), RGN_OR);
  }
  return region;
}

}  // namespace

void Win32Toolkit::DrawFrame() {
  const Form* form = MainForm();
  bool made = false;
  const Win32Picture& back = Back(made);
  if (made) scene_.Forget();
  const FramePlan plan = scene_.Next(Layers(), {0, 0, back.WidthPx(), back.HeightPx()});

  HDC dc = back.Dc();
  PxRect changed;
  std::optional<CallTimes::Scope> timed;
  timed.emplace(call_times_, CallTimes::kComposeFrame);
  // Shifts within the back buffer: GDI copies overlapping areas of one
  // bitmap as if it read all of the source first.
  for (const FramePlan::Shift& s : plan.shifts) {
    const RegionHandle clip = RegionOf(s.clip);
    SelectClipRgn(dc, clip.get());
    ::BitBlt(dc, s.from.x + s.dx, s.from.y + s.dy, s.from.w, s.from.h, dc, s.from.x, s.from.y, SRCCOPY);
    for (const PxRect& p : s.clip) changed = BoundingBox(changed, p);
  }
  SelectClipRgn(dc, nullptr);
  if (!plan.background.empty()) {
    BrushHandle brush(CreateSolidBrush(ToColorRef(form->Settings().back_color)));
    for (const PxRect& r : plan.background) {
      if (PictureData* image = form->CurrentImage()) {
        ::BitBlt(dc, r.x, r.y, r.w, r.h, Own(*image).Dc(), r.x, r.y, SRCCOPY);
      } else {
        const RECT area{r.x, r.y, r.x + r.w, r.y + r.h};
        FillRect(dc, &area, brush.get());
      }
      changed = BoundingBox(changed, r);
    }
  }
  for (const FramePlan::Copy& c : plan.copies) {
    const Win32Picture& image = Own(Boxes()[c.layer].Image());
    ::BitBlt(dc, c.dest.x, c.dest.y, c.dest.w, c.dest.h, image.Dc(), c.src_x, c.src_y, SRCCOPY);
    changed = BoundingBox(changed, c.dest);
  }
  if (changed.Empty()) return;
  timed.emplace(call_times_, CallTimes::kShowFrame);
  // The form's class keeps one DC for it: this is that DC, not a new one.
  HDC window = ::GetDC(window_.get());
  ::BitBlt(window, changed.x, changed.y, changed.w, changed.h, dc, changed.x, changed.y, SRCCOPY);
  ::ReleaseDC(window_.get(), window);
  GdiFlush();
  timed.reset();
  call_times_.Frame();
}

}  // namespace tb::win32
