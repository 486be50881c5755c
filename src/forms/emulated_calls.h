#pragma once
// The Windows calls as a toolkit that stands in for them keeps them, the
// same on every window system that has no such calls (X11, Wayland):
// the form's placing, the cursor's display count, the
// two device contexts there are and the one copy between them. Each
// backend says how the form is placed, how a frame is drawn, how the
// cursor is hidden and how the screen is copied into the form's image.
#include <optional>
#include <utility>

#include "forms/clip.h"
#include "forms/scene.h"
#include "forms/toolkit.h"

namespace tb {

class EmulatedCallsToolkit : public Toolkit {
 public:
  // The two contexts: the whole screen (GetDC(0)) and the form's
  // persistent image (its hDC).
  static constexpr HDC kScreenDC = 1;
  static constexpr HDC kFormImageDC = 2;

  using Toolkit::Toolkit;

  // Where SetWindowPos puts the form, as a backend places its window.
  struct Placement {
    bool topmost = false;
    std::optional<std::pair<int, int>> move;  // to (x, y)
    std::optional<std::pair<int, int>> size;  // w x h
  };

  // Only the form's own handle is known. Topmost, and moved and sized
  // unless the flags say not.
  BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) final {
    if (hWnd == 0 || hWnd != FormWindow()) return 0;
    Placement p;
    p.topmost = hWndInsertAfter == HWND_TOPMOST;
    if ((uFlags & SWP_NOMOVE) == 0) p.move = {X, Y};
    if ((uFlags & SWP_NOSIZE) == 0 && cx > 0 && cy > 0) p.size = {cx, cy};
    PlaceForm(p);
    return 1;
  }

  // The cursor's display count, as Windows keeps it: below zero, no cursor
  // shows over the form.
  int ShowCursor(BOOL bShow) final {
    cursor_count_ += bShow ? 1 : -1;
    ApplyCursor();
    return cursor_count_;
  }
  // Only the whole screen's context is offered (hWnd 0); any other handle
  // gives no context, as GetDC reports a failure.
  HDC GetDC(HWND hWnd) final { return hWnd == 0 ? kScreenDC : 0; }
  // Copies from the screen (what it shows) into the form's persistent
  // image. Sizes are clipped to both sides first, as GDI clips: the logic
  // passes counts of twips, larger than the screen in pixels. The screen
  // cannot be drawn on, so any other copy fails (the saver asks for none).
  BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) final {
    if (rop != SRCCOPY || hdc != kFormImageDC || hdcSrc != kScreenDC || FormWindow() == 0) return 0;
    const PxRect screen = ScreenPixels();
    ClipSpan(x, x1, cx, screen.w, screen.w);
    ClipSpan(y, y1, cy, screen.h, screen.h);
    if (cx <= 0 || cy <= 0) return 1;
    return CopyScreen({x1, y1, cx, cy}, x, y) ? 1 : 0;
  }

 protected:
  HDC FormImageDC() final { return kFormImageDC; }
  virtual void PlaceForm(const Placement& p) = 0;
  // Copies the part `from` of the screen into the form's image at (x, y);
  // both lie inside the screen. False if the copy failed.
  virtual bool CopyScreen(PxRect from, int x, int y) = 0;
  // The form's image that such a copy goes into, made for it if need be
  // (not cleared first when the copy covers it all), and noted as changed.
  PictureData& ImageToCopyInto(PxRect from, int x, int y) {
    const PxRect screen = ScreenPixels();
    const bool covers_all = x == 0 && y == 0 && from.w == screen.w && from.h == screen.h;
    PictureData& image = MainForm()->EnsureImage(covers_all);
    FormImageChanged();
    return image;
  }
  // The cursor's display count; below zero, hidden.
  int CursorCount() const { return cursor_count_; }
  bool CursorHidden() const { return cursor_count_ < 0; }
  // Shows or hides the cursor over the form as the count says.
  virtual void ApplyCursor() = 0;

 private:
  int cursor_count_ = 0;
};

}  // namespace tb
