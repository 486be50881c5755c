#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit.h"

namespace tb {

// A picture in memory: only its size and what it holds, since the
// headless backend checks what is drawn where by recording the calls
// rather than by pixels.
class HeadlessPicture : public PictureData {
 public:
  HeadlessPicture(int id, int w, int h) : id_(id), w_(w), h_(h) {}
  int Id() const { return id_; }
  void SetId(int id) { id_ = id; }
  int WidthPx() const override { return w_; }
  int HeightPx() const override { return h_; }
  void Fill(const PxRect&, Color) override {}
  void CopyFrom(const PictureData&, const PixelCopy&) override {}

 private:
  int id_, w_, h_;
};

// One PaintPicture call, as made.
struct PaintCall {
  int picture_id;
  float x1, y1, width1, height1, x2, y2, width2, height2;
  DWORD opcode;
};

// A picture box that records its PaintPicture calls.
class HeadlessPictureBox : public PictureBox {
 public:
  using PictureBox::PictureBox;
  void PaintPicture(const Picture& pic, float x1, float y1, float width1, float height1, float x2,
                    float y2, float width2, float height2, DWORD opcode) override;
  std::vector<PaintCall> paints;
};

// An in-memory toolkit for tests: a virtual clock that only advances while
// the loop waits, input scripted at virtual times, a screen of a set size,
// and a record of the calls made.
class HeadlessToolkit : public Toolkit {
 public:
  static constexpr HWND kFormHwnd = 0x100;
  static constexpr HDC kFormDC = 0x200;
  static constexpr HDC kScreenDC = 0x300;

  explicit HeadlessToolkit(std::string command_line = "/S", int width_px = 1024,
                           int height_px = 768, float twips_per_pixel = 15);

  // --- Scripting ----------------------------------------------------------
  void SetScreenSizePx(int width_px, int height_px);
  void SetPrevInstance(bool v) { prev_instance_ = v; }
  // Queues `event` to arrive at virtual time `at`.
  void At(Nanos at, const InputEvent& event) { script_.emplace(at, event); }
  // Runs the loop until virtual time `until`; returns the exit status if
  // the process ended by then.
  std::optional<int> RunUntil(Nanos until);
  // Moves the virtual clock on, as if the code running now took `d`.
  void Advance(Nanos d) { now_ += d; }
  // Called at the start of every processing of pending events (every
  // yield), so that a test can act in the middle of a handler.
  std::function<void()> on_pump;

  // --- What happened ------------------------------------------------------
  std::vector<std::string> calls;  // Windows calls and toolkit steps, in order
  bool shown = false;
  // What the form's persistent image holds: 0 blank, else the id of the
  // screen copy made into it.
  int FormImageId() const;
  int cursor_count = 0;
  int locks = 0;         // LockWindowUpdate calls with a handle
  int nested_locks = 0;  // of those, made while already locked

  // --- Toolkit ------------------------------------------------------------
  std::unique_ptr<PictureBox> CreatePictureBox(Form& parent, const PictureBoxSettings& settings) override;
  Nanos Now() override { return now_; }

  BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                    UINT uFlags) override;
  int ShowCursor(BOOL bShow) override;
  HDC GetDC(HWND hWnd) override;
  BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1,
              DWORD rop) override;

  int next_picture_id = 1;

 protected:
  bool FindPrevInstance() override { return prev_instance_; }
  BOOL LockDrawing(HWND hWndLock) override;
  void DrawFrame() override {}
  HWND OpenForm(const Form&) override { return kFormHwnd; }
  std::shared_ptr<PictureData> NewImage(int w, int h) override;
  PxRect ScreenPixels() const override { return {0, 0, width_px_, height_px_}; }
  float TwipsPerPixel() const override { return tpp_; }
  HDC FormImageDC() override { return kFormDC; }
  void BackgroundChanged() override;
  void ShowForm(Form& form) override;
  void PumpInput() override;
  bool Wait(std::optional<Nanos> deadline) override;

 private:
  int width_px_, height_px_;
  float tpp_;
  bool prev_instance_ = false;
  Nanos now_ = 0;
  Nanos until_ = 0;
  std::multimap<Nanos, InputEvent> script_;
};

}  // namespace tb
