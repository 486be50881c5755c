#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/box_stack.h"
#include "platform/pointer_path.h"
#include "platform/input_check.h"
#include "platform/toolkit.h"
#include "platform/twips.h"
#include "platform/win32/win32_resources.h"

namespace tb::win32 {

class Win32Toolkit;

inline COLORREF ToColorRef(Color c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// A picture in a memory DC: a bitmap compatible with the screen, selected
// into a DC of its own so that it can be drawn from and into at once.
class Win32Picture : public PictureData {
 public:
  Win32Picture(int w, int h, Color fill);
  ~Win32Picture() override;
  HDC Dc() const { return dc_.get(); }
  int WidthPx() const override { return w_; }
  int HeightPx() const override { return h_; }

 private:
  MemoryDc dc_;
  BitmapHandle bitmap_;
  HGDIOBJ old_bitmap_ = nullptr;
  int w_, h_;
};

// The startup form: a borderless popup over the whole virtual screen, with
// no task-bar button. What it shows lives in a back buffer of ours: the
// toolkit draws each frame there (its persistent image, black once
// cleared, where no picture box lies, and the shown boxes over it) and
// puts the frame on the screen with one copy; paint messages repaint from
// the back buffer.
class Win32Form : public Form {
 public:
  Win32Form(Win32Toolkit& tk, const FormSettings& settings);
  HWND hwnd() const override { return window_.get(); }
  HDC hDC() override { return EnsureImage().Dc(); }
  Picture Image() override;
  // The image becomes blank: the form shows its background colour, and a
  // later drawing starts on a fresh image. A picture taken from the image
  // keeps its own pixels.
  void Cls() override;
  void Paint(HDC dc, const RECT& area);

  bool HasImage() const { return image_ != nullptr; }
  const Win32Picture& EnsureImage();
  // The back buffer, as large as the form (made anew when the form's size
  // changes, which makes `made` true).
  const Win32Picture& Back(bool& made);

 private:
  Win32Toolkit& tk_;
  WindowHandle window_;
  std::shared_ptr<Win32Picture> image_;
  std::unique_ptr<Win32Picture> back_;
};

// A picture box: a persistent image with the box's outer size, and a
// place. Boxes are not windows: the toolkit draws the shown ones into the
// form's back buffer, later boxes over earlier ones, so that pointer input
// over a box is the form's.
class Win32PictureBox : public PictureBox {
 public:
  Win32PictureBox(Win32Toolkit& tk, const PictureBoxSettings& settings);
  ~Win32PictureBox() override;
  void PaintPicture(const Picture& pic, float x1, float y1, float width1, float height1, float x2,
                    float y2, float width2, float height2, DWORD opcode) override;
  // The image, made on first use with the box's size and border.
  const Win32Picture& EnsureImage();
  // Where the box shows on the form, in pixels; empty while hidden.
  PxRect Place();

 protected:
  void Changed() override;

 private:
  Win32Toolkit& tk_;
  std::unique_ptr<Win32Picture> image_;
};

class Win32Toolkit : public Toolkit {
 public:
  Win32Toolkit(std::string command_line, HINSTANCE instance);
  ~Win32Toolkit() override;

  std::unique_ptr<Form> CreateForm(const FormSettings& settings) override;
  std::unique_ptr<PictureBox> CreatePictureBox(Form& parent,
                                               const PictureBoxSettings& settings) override;
  bool PrevInstance() override;
  float ScreenWidth() override;
  float ScreenHeight() override;
  Nanos Now() override;

  BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                    UINT uFlags) override;
  BOOL LockWindowUpdate(HWND hWndLock) override;
  int ShowCursor(BOOL bShow) override;
  HDC GetDC(HWND hWnd) override;
  BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1,
              DWORD rop) override;

  // --- For the form and the picture boxes ---------------------------------
  HINSTANCE Instance() const { return instance_; }
  int ToPixels(float twips) const { return TwipsToPixels(twips, tpp_); }
  float TwipsPerPixel() const { return tpp_; }
  RECT VirtualScreen() const;
  static const wchar_t* FormClass() { return L"tilebounce.form"; }
  // A close from outside (WM_CLOSE, the end of the session).
  void CloseRequested() { close_requested_ = true; }
  // Runs the unload inside a window procedure (the end of the session),
  // where the process may be ended as soon as it returns.
  void UnloadNow();
  // The boxes, bottom to top, and a change to one that shows.
  void BoxAdded(Win32PictureBox& box) { boxes_.Add(box); }
  void BoxGone(Win32PictureBox& box) { boxes_.Remove(box); }
  void SceneChanged() { boxes_.Changed(); }
  // The form's image, which shows where no box lies, changed or was cleared.
  void FormImageChanged() { boxes_.Redraw(); }

 protected:
  void ShowForm(Form& form) override;
  void PumpInput() override;
  bool Wait(std::optional<Nanos> deadline) override;

 private:
  bool HandleInput(const MSG& msg);
  void HandleMove(const MSG& msg, std::int16_t shift);
  // Once the guard's timer has let input in, moves count from then on.
  void ArmPointer();
  // Draws the boxes as they stand now into the back buffer, if anything
  // changed since the last frame, and shows the frame (win32_frame.cpp).
  void DrawFrame();

  HINSTANCE instance_;
  float tpp_;
  LARGE_INTEGER frequency_{};
  Win32Form* form_ = nullptr;
  KernelHandle instance_mutex_;
  // Wakes the loop at the timers' next deadline, to the millisecond or
  // better: the timers keep the toolkit's 60 Hz grid here as elsewhere.
  KernelHandle wake_timer_;
  bool coarse_clock_raised_ = false;  // timeBeginPeriod(1) in force
  int prev_instance_ = -1;
  bool close_requested_ = false;
  bool locked_ = false;  // drawing locked by LockWindowUpdate
  bool shown_ = false;
  BoxStack<Win32PictureBox> boxes_;
  // The pointer's path in screen pixels: the moves that the system merged
  // since the last one handed on are recovered from its history.
  PointerPath pointer_;
  InputCheckLimit input_check_;
  std::optional<int> ended_;  // the process ended inside a window procedure
};

}  // namespace tb::win32
