#pragma once
#include <memory>
#include <string>

#include "platform/deferred_moves.h"
#include "platform/toolkit.h"
#include "platform/twips.h"
#include "platform/win32/win32_resources.h"

namespace tb::win32 {

class Win32Toolkit;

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
// no task-bar button.
class Win32Form : public Form {
 public:
  Win32Form(Win32Toolkit& tk, const FormSettings& settings);
  HWND hwnd() const override { return window_.get(); }
  HDC hDC() override { return EnsureImage().Dc(); }
  Picture Image() override;
  // The image becomes blank: the window shows its background colour, and a
  // later drawing starts on a fresh image. A picture taken from the image
  // keeps its own pixels.
  void Cls() override;
  void Paint(HDC dc, const RECT& area);

 private:
  const Win32Picture& EnsureImage();

  Win32Toolkit& tk_;
  WindowHandle window_;
  std::shared_ptr<Win32Picture> image_;
};

// A picture box: a disabled child window that paints itself from its
// persistent image; pointer input over it goes on to the form.
class Win32PictureBox : public PictureBox {
 public:
  Win32PictureBox(Win32Toolkit& tk, Win32Form& parent, const PictureBoxSettings& settings);
  ~Win32PictureBox() override;
  void PaintPicture(const Picture& pic, float x1, float y1, float width1, float height1, float x2,
                    float y2, float width2, float height2, DWORD opcode) override;
  void Paint(HDC dc);
  HWND Window() const { return window_.get(); }
  bool deferred = false;  // moved while drawing was locked

 protected:
  void OnPlaced() override;
  void OnResized() override;
  void OnVisibleChanged() override;

 private:
  const Win32Picture& EnsureImage();

  Win32Toolkit& tk_;
  WindowHandle window_;
  std::unique_ptr<Win32Picture> image_;
};

class Win32Toolkit : public Toolkit {
 public:
  Win32Toolkit(std::string command_line, HINSTANCE instance);

  std::unique_ptr<Form> CreateForm(const FormSettings& settings) override;
  std::unique_ptr<PictureBox> CreatePictureBox(Form& parent,
                                               const PictureBoxSettings& settings) override;
  bool PrevInstance() override;
  float ScreenWidth() override;
  float ScreenHeight() override;
  Nanos Now() override;
  void TimerChanged(Timer& timer) override;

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
  RECT VirtualScreen() const;
  static const wchar_t* FormClass() { return L"tilebounce.form"; }
  static const wchar_t* BoxClass() { return L"tilebounce.picturebox"; }
  // A close from outside (WM_CLOSE, the end of the session).
  void CloseRequested() { close_requested_ = true; }
  // Runs the unload inside a window procedure (the end of the session),
  // where the process may be ended as soon as it returns.
  void UnloadNow();
  void BoxMoved(Win32PictureBox& box);
  void BoxGone(Win32PictureBox& box) { deferred_moves_.Remove(box); }
  // The place of `box` in pixels, as a window position.
  POINT PixelsOf(const Win32PictureBox& box) const;

 protected:
  bool PlatformTicksTimers() const override { return true; }
  void ShowForm(Form& form) override;
  void PumpInput() override;
  bool Wait(std::optional<Nanos> deadline) override;

 private:
  bool HandleInput(const MSG& msg);
  void HandleTimer(UINT_PTR id);

  HINSTANCE instance_;
  float tpp_;
  LARGE_INTEGER frequency_{};
  Win32Form* form_ = nullptr;
  KernelHandle instance_mutex_;
  int prev_instance_ = -1;
  bool close_requested_ = false;
  bool locked_ = false;  // drawing locked by LockWindowUpdate
  HWND locked_window_ = nullptr;
  DeferredMoves<Win32PictureBox> deferred_moves_;
  std::optional<int> ended_;  // the process ended inside a window procedure
};

}  // namespace tb::win32
