// Drawing the form on Windows: the picture boxes into the form's back
// buffer, each visible pixel once per frame, then the frame onto the
// screen with one copy, so that it is seen whole or not at all.
#include "platform/win32/win32_toolkit.h"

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
  if (!shown_ || !boxes_.Due() || form_ == nullptr) return;
  bool made = false;
  const Win32Picture& back = form_->Back(made);
  if (made) boxes_.Redraw();
  const FramePlan plan = boxes_.Next({0, 0, back.WidthPx(), back.HeightPx()});

  HDC dc = back.Dc();
  PxRect changed;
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
    BrushHandle brush(CreateSolidBrush(ToColorRef(form_->Settings().back_color)));
    for (const PxRect& r : plan.background) {
      if (form_->HasImage()) {
        ::BitBlt(dc, r.x, r.y, r.w, r.h, form_->EnsureImage().Dc(), r.x, r.y, SRCCOPY);
      } else {
        const RECT area{r.x, r.y, r.x + r.w, r.y + r.h};
        FillRect(dc, &area, brush.get());
      }
      changed = BoundingBox(changed, r);
    }
  }
  for (const FramePlan::Copy& c : plan.copies) {
    const Win32Picture& image = boxes_[c.layer].EnsureImage();
    ::BitBlt(dc, c.dest.x, c.dest.y, c.dest.w, c.dest.h, image.Dc(), c.src_x, c.src_y, SRCCOPY);
    changed = BoundingBox(changed, c.dest);
  }
  if (changed.Empty()) return;
  // The form's class keeps one DC for it: this is that DC, not a new one.
  HDC window = ::GetDC(form_->hwnd());
  ::BitBlt(window, changed.x, changed.y, changed.w, changed.h, dc, changed.x, changed.y, SRCCOPY);
  ::ReleaseDC(form_->hwnd(), window);
  GdiFlush();
}

}  // namespace tb::win32
