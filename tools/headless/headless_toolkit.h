#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "forms/emulated_calls.h"

namespace tb {

// A picture in memory: its size, which screen copy it holds, and the
// copies made into it, since the headless backend checks what is drawn
// where by recording rather than by pixels.
class HeadlessPicture : public PictureData {
 public:
  // One copy into this picture: from the picture whose id is `source_id`.
  struct Copy {
    int source_id;
    PixelCopy c;
  };

  HeadlessPicture(int w, int h) : w_(w), h_(h) {}
  // 0 while blank, else the number of the screen copy made into it.
  int Id() const { return id_; }
  void SetId(int id) { id_ = id; }
  const std::vector<Copy>& Copies() const { return copies_; }

  int WidthPx() const override { return w_; }
  int HeightPx() const override { return h_; }
  void Fill(const PxRect&, Color) override {}
  void CopyFrom(const PictureData& src, const PixelCopy& c) override;

 private:
  int id_ = 0;
  int w_, h_;
  std::vector<Copy> copies_;
};

// An in-memory toolkit for tests: a virtual clock that only advances while
// the loop waits, input scripted at virtual times, a screen of a set size,
// and a record of what reached the window system. The five Windows calls
// are the emulated ones that X11 and Wayland run on, so the tests go
// through their checks, their clipping and their cursor count.
class HeadlessToolkit : public EmulatedCallsToolkit {
 public:
  static constexpr HWND kFormHwnd = 1;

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
  // A rule for giving way, asked after every pump (its own for the test).
  using Toolkit::AddGiveWayRule;
  // Moves the virtual clock on, as if the code running now took `d`.
  void Advance(Nanos d) { now_ += d; }
  // Called at the start of every processing of pending events (every
  // yield), so that a test can act in the middle of a handler.
  std::function<void()> on_pump;

  // --- What reached the window system -------------------------------------
  // In order: "Place(...)", "CopyScreen(...)", "Cursor(count)", "Cls",
  // "Show".
  std::vector<std::string> calls;
  bool shown = false;
  int forms_opened = 0;  // the form's windows made
  int frames = 0;  // drawn: the first, and one each time a change was due
  // What the form's persistent image holds: 0 blank, else the number of
  // the screen copy made into it.
  int FormImageId() const;
  using EmulatedCallsToolkit::CursorCount;
  int locks = 0;         // LockWindowUpdate calls with a handle
  int nested_locks = 0;  // of those, made while already locked

  Nanos Now() override { return now_; }

 protected:
  bool FindPrevInstance() override { return prev_instance_; }
  BOOL LockDrawing(HWND hWndLock) override;
  void DrawFrame() override { ++frames; }
  HWND OpenForm(const Form&) override {
    ++forms_opened;
    return kFormHwnd;
  }
  std::shared_ptr<PictureData> NewImage(int w, int h) override;
  PxRect ScreenPixels() const override { return {0, 0, width_px_, height_px_}; }
  float TwipsPerPixel() const override { return tpp_; }
  void BackgroundChanged() override;
  void ShowForm(Form& form) override;
  void PumpInput() override;
  bool Wait(std::optional<Nanos> deadline) override;
  void PlaceForm(const Placement& p) override;
  bool CopyScreen(PxRect from, int x, int y) override;
  void ApplyCursor() override { calls.push_back("Cursor(" + std::to_string(CursorCount()) + ")"); }

 private:
  int width_px_, height_px_;
  float tpp_;
  bool prev_instance_ = false;
  int screen_copies_ = 0;
  Nanos now_ = 0;
  Nanos until_ = 0;
  std::multimap<Nanos, InputEvent> script_;
};

}  // namespace tb
