#pragma once
// The Windows calls as a toolkit that stands in for them keeps them, the
// same on every window system that has no such calls (X11, Wayland):
// the drawing lock, the cursor's display count and the two device
// contexts there are. Each backend says how a frame is drawn and how the
// cursor is hidden.
#include "platform/toolkit.h"

namespace tb {

class EmulatedCallsToolkit : public Toolkit {
 public:
  // The two contexts: the whole screen (GetDC(0)) and the form's
  // persistent image (its hDC).
  static constexpr HDC kScreenDC = 1;
  static constexpr HDC kFormImageDC = 2;

  using Toolkit::Toolkit;

  // While locked, changes to the picture boxes are only noted; the unlock
  // draws them as one frame, so that no part of a tick ever shows.
  BOOL LockWindowUpdate(HWND hWndLock) final {
    locked_ = hWndLock != 0;
    if (!locked_) DrawFrame();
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

 protected:
  bool Locked() const { return locked_; }
  bool CursorHidden() const { return cursor_count_ < 0; }
  // Draws the picture boxes as they stand now, if anything changed.
  virtual void DrawFrame() = 0;
  // Shows or hides the cursor over the form as the count says.
  virtual void ApplyCursor() = 0;

 private:
  bool locked_ = false;
  int cursor_count_ = 0;
};

}  // namespace tb
