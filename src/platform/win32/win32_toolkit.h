#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/scene.h"
#include "forms/pointer_path.h"
#include "forms/input_check.h"
#include "forms/toolkit.h"
#include "platform/win32/call_times.h"
#include "platform/win32/win32_resources.h"

namespace tb::win32 {

class Win32Toolkit;

inline COLORREF ToColorRef(Color c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// A picture in a memory DC: a bitmap compatible with the screen, selected
// into a DC of its own so that it can be drawn from and into at once.
class Win32Picture : public PictureData {
 public:
  Win32Picture(int w, int h);
  ~Win32Picture() override;
  HDC Dc() const { return dc_.get(); }
  int WidthPx() const override { return w_; }
  int HeightPx() const override { return h_; }
  void Fill(const PxRect& r, Color c) override;
  void CopyFrom(const PictureData& src, const PixelCopy& c) override;

 private:
  MemoryDc dc_;
  BitmapHandle bitmap_;
  HGDIOBJ old_bitmap_ = nullptr;
  int w_, h_;
};

// Every picture this backend meets is one of its own.
inline Win32Picture& Own(PictureData& p) { return static_cast<Win32Picture&>(p); }

// The form shows in a borderless popup over the whole virtual screen, with
// no task-bar button. What it shows lives in a back buffer of ours: the
// toolkit draws each frame there (the form's persistent image, black once
// cleared, where no picture box lies, and the shown boxes over it) and
// puts the frame on the screen with one copy; paint messages repaint from
// the back buffer. The five Windows calls are the system's own.
class Win32Toolkit : public Toolkit {
 public:
  Win32Toolkit(std::string command_line, HINSTANCE instance);
  ~Win32Toolkit() override;

  Nanos Now() override;

  BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                    UINT uFlags) override;
  int ShowCursor(BOOL bShow) override;
  HDC GetDC(HWND hWnd) override;
  BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1,
              DWORD rop) override;

  // --- For the window procedure --------------------------------------------
  // The virtual screen, in screen coordinates, as last measured.
  RECT VirtualScreen() const { return virtual_screen_; }
  static const wchar_t* FormClass() { return L"tilebounce.form"; }
  // A close from outside (WM_CLOSE, the end of the session).
  void CloseRequested() { close_requested_ = true; }
  // Runs the unload inside a window procedure (the end of the session),
  // where the process may be ended as soon as it returns.
  void UnloadNow();
  // Shows the last frame drawn in `area` of the window, from the back buffer.
  void Paint(HDC dc, const RECT& area);
  // The screen's size changed: measured anew, and the next frame is drawn
  // whole, at the new size.
  void DisplayChanged() {
    MeasureScreen();
    Boxes().Changed();
  }

 protected:
  bool FindPrevInstance() override;
  BOOL LockDrawing(HWND hWndLock) override;
  // Draws the boxes as they stand now into the back buffer, if anything
  // changed since the last frame, and shows the frame (win32_frame.cpp).
  void DrawFrame() override;
  HWND OpenForm(const Form& form) override;
  std::shared_ptr<PictureData> NewImage(int w, int h) override;
  PxRect ScreenPixels() const override;
  float TwipsPerPixel() const override { return tpp_; }
  // The form's image, made on first use, is the form's drawing context.
  HDC FormImageDC() override { return Own(MainForm()->EnsureImage()).Dc(); }
  void ShowForm(Form& form) override;
  void PumpInput() override;
  bool Wait(std::optional<Nanos> deadline) override;
  // The next frame is drawn whole.
  void BackgroundChanged() override { scene_.Forget(); }
  void BoxRemoved(std::size_t) override { scene_.Forget(); }

 private:
  void MeasureScreen();
  bool HandleInput(const MSG& msg);
  void HandleMove(const MSG& msg, std::int16_t shift);
  // When the input the system stamped `stamp` was made, on our clock.
  Nanos MadeAt(DWORD stamp);
  // The back buffer, as large as the form (made anew when the form's size
  // changes, which makes `made` true).
  const Win32Picture& Back(bool& made);

  HINSTANCE instance_;
  float tpp_;
  RECT virtual_screen_{};
  LARGE_INTEGER frequency_{};
  WindowHandle window_;  // the form's
  std::unique_ptr<Win32Picture> back_;
  KernelHandle instance_mutex_;
  // Wakes the loop at the timers' next deadline, to the millisecond or
  // better: the timers keep the toolkit's 60 Hz grid here as elsewhere.
  KernelHandle wake_timer_;
  bool coarse_clock_raised_ = false;  // timeBeginPeriod(1) in force
  bool close_requested_ = false;
  Scene scene_;
  // The pointer's path in screen pixels: the moves that the system merged
  // since the last one handed on are recovered from its history.
  PointerPath pointer_;
  InputCheckLimit input_check_;
  std::optional<int> ended_;  // the process ended inside a window procedure
  CallTimes call_times_;
};

}  // namespace tb::win32
