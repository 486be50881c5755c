#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/box_list.h"
#include "forms/clock.h"
#include "forms/end_process.h"
#include "forms/form.h"
#include "forms/give_way_rule.h"
#include "forms/input_event.h"
#include "forms/picture_box.h"
#include "forms/timer.h"
#include "forms/trace.h"
#include "forms/twips.h"
#include "forms/win_api.h"

namespace tb {

// Ends the process with status 1 and one line on standard error unless a
// picture of w x h pixels can be had (see ImageBytes).
void RequireImageSize(long long w, long long h);

// The forms toolkit that the saver's logic runs on: one startup form, its
// picture boxes and timers, the screen's measures, the previous-instance
// test, the command line, the event loop, unload and end, and the five
// Windows calls. The form, its boxes, the event loop and the timers are
// the same on every backend; a backend supplies the window system: what
// shows the form, its pictures, the screen's measures, its input and its
// clock (the protected part below), and the five Windows calls (the
// system's own on Windows, EmulatedCallsToolkit elsewhere).
class Toolkit : public FormHost, public BoxHost, public TimerHost {
 public:
  explicit Toolkit(std::string command_line) : command_(std::move(command_line)) {}
  virtual ~Toolkit() = default;
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  // --- Creating the form and its controls ---------------------------------
  // The startup form, and what shows it; one per toolkit.
  std::unique_ptr<Form> CreateForm(const FormSettings& settings);
  std::unique_ptr<PictureBox> CreatePictureBox(Form& parent, const PictureBoxSettings& settings) override;

  // --- App and Screen -----------------------------------------------------
  // The arguments after the program's name, parted by single blanks.
  const std::string& Command() const { return command_; }
  // Whether another copy runs: asked of the backend once, the answer kept
  // for the run (the first question claims the place of the copy that runs).
  bool PrevInstance() {
    if (!prev_instance_) prev_instance_ = FindPrevInstance();
    return *prev_instance_;
  }
  // The screen's size in twips, as it is now.
  float ScreenWidth() const { return static_cast<float>(ScreenPixels().w) * TwipsPerPixel(); }
  float ScreenHeight() const { return static_cast<float>(ScreenPixels().h) * TwipsPerPixel(); }

  // --- Event loop ---------------------------------------------------------
  // Loads the startup form (runs Form_Load), then shows `form`. Returns the
  // exit status if the process ended during the load.
  std::optional<int> Start(FormHandlers& handlers, Form& form);
  // Runs the event loop until the process ends (its exit status), or until
  // the backend stops waiting (nullopt; only the headless backend does).
  std::optional<int> Loop();
  int Run(FormHandlers& handlers, Form& form);

  // Handles the waiting input and the due timers, without blocking. A timer
  // whose tick handler is running is not ticked again from inside it: a
  // tick always runs whole before the next one of the same timer starts.
  void DoEvents();
  // Runs Form_Unload at once; unless it cancels, the process then ends.
  void Unload(FormHandlers& handlers);
  [[noreturn]] void End(int status = 0);

  // --- The Windows calls --------------------------------------------------
  virtual BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                            UINT uFlags) = 0;
  // While locked, changes to the picture boxes are only noted; the unlock
  // draws them as one frame, so that no part of a tick ever shows.
  BOOL LockWindowUpdate(HWND hWndLock);
  bool Locked() const { return locked_; }
  virtual int ShowCursor(BOOL bShow) = 0;
  virtual HDC GetDC(HWND hWnd) = 0;
  virtual BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1,
                      DWORD rop) = 0;

  // --- Timers, for Timer itself -------------------------------------------
  Nanos Now() override = 0;
  void AddTimer(Timer& timer) override { timers_.push_back(&timer); }
  void RemoveTimer(Timer& timer) override;

 protected:
  // --- What a backend supplies --------------------------------------------
  // The window system's own part of LockWindowUpdate, where it has one
  // (Windows'); Locked() still tells the state from before the call.
  virtual BOOL LockDrawing(HWND /*hWndLock*/) { return 1; }
  // Draws the picture boxes as they stand now: a frame is due (see
  // DrawDueFrame).
  virtual void DrawFrame() = 0;
  // Whether the display takes a frame now: false while it has not yet
  // read what was sent before (a compositor stopped or busy), so that
  // frames are not piled up; the due frame is drawn at a later turn.
  virtual bool TakesFrame() { return true; }
  // Whether another copy runs on this display (asked once, before the
  // form's window is made; see PrevInstance). A backend that tells by
  // holding something (a lock, a selection, a mutex) takes it here when
  // no other copy holds it, or as it makes the form's window where the
  // window is what holds it.
  virtual bool FindPrevInstance() = 0;
  // Another copy took the place this one was to hold, after it was asked.
  void PrevInstanceFound() { prev_instance_ = true; }
  // Makes what shows `form` (a window, or a cover on every output) as its
  // settings say, hidden; returns the form's window handle.
  virtual HWND OpenForm(const Form& form) = 0;
  // A new picture of `w` x `h` pixels (at least one a side), its pixels
  // not yet set. A size that cannot be had ends the saver with one line.
  std::shared_ptr<PictureData> NewImage(int w, int h) override = 0;
  // The screen, in the pixels that pictures count (its size; at 0, 0).
  PxRect ScreenPixels() const override = 0;
  float TwipsPerPixel() const override = 0;
  // A drawing context of the form's persistent image (the form's hDC).
  HDC FormImageDC() override = 0;
  // Shows the form once its load handler has returned, with its first
  // frame (DrawDueFrame draws it).
  virtual void ShowForm(Form& form) = 0;
  // Hands every input event that is already waiting to Dispatch, without
  // blocking and without pushing half-drawn output to the screen.
  virtual void PumpInput() = 0;
  // Sends what is buffered, then blocks until input arrives or `deadline`
  // passes (nullopt: no deadline). Returns false to stop the loop.
  virtual bool Wait(std::optional<Nanos> deadline) = 0;
  // For a backend that keeps something of its own per box or for the
  // form's background: what shows where no box lies changed (the form's
  // image changed or was cleared), and the box at `layer` went (the boxes
  // above it are a layer lower now).
  virtual void BackgroundChanged() {}
  virtual void BoxRemoved(std::size_t /*layer*/) {}

  // --- What the forms layer keeps for the backends -----------------------
  // The startup form, or nullptr before it is made and after it went.
  Form* MainForm() const { return form_; }
  HWND FormWindow() const override { return form_window_; }
  // The picture boxes, bottom to top (in the order they were made), and
  // whether a frame is due.
  BoxList<PictureBox>& Boxes() { return boxes_; }
  // Where each box shows on the form, bottom to top; empty while hidden.
  const std::vector<PxRect>& Layers();
  int ToPixels(float twips) const { return TwipsToPixels(twips, TwipsPerPixel()); }
  // Draws a frame if one is due: the form shows and something on it
  // changed since the last frame.
  void DrawDueFrame();
  // The form's image changed (or was cleared): the next frame shows it.
  void FormImageChanged() override;

  // When the form was made (its window opened): no input of the form's
  // was made before.
  Nanos FormMadeAt() const { return form_made_at_; }
  // Delivers one input event to the form's handlers. Key and mouse events
  // are dropped while the form is disabled, and so are those the system
  // stamped before the form was enabled; a close always unloads. What
  // ends the saver is told to the trace.
  void Dispatch(const InputEvent& event);
  // The backend's rules for giving way to what takes the screen, asked
  // in the order added; each outlives the toolkit's loop.
  void AddGiveWayRule(GiveWayRule& rule) { give_way_rules_.push_back(&rule); }
  // Asks the rules after a read of what the window system and the session
  // told, that read having begun at `read_from` (outside any listener of
  // the window system's: the form's handlers run from here). The first
  // that answers with a reason ends the saver, as a close. Asked also as
  // the form is about to show.
  void AskGiveWayRules(Nanos read_from);
  // The decision trace, for a backend's own choices.
  const Trace& Traced() const { return trace_; }

 private:
  // What the form and the boxes tell of themselves.
  void FormGone() override;
  void BoxAdded(PictureBox& box) override { boxes_.Add(box); }
  void BoxChanged() override { boxes_.Changed(); }
  void BoxGone(PictureBox& box) override;

  std::optional<Nanos> NextDeadline() const;

  std::string command_;
  std::vector<Timer*> timers_;
  FormHandlers* handlers_ = nullptr;
  Form* form_ = nullptr;
  HWND form_window_ = 0;
  Nanos form_made_at_ = 0;
  BoxList<PictureBox> boxes_;
  std::vector<PxRect> layers_;  // kept, so that no frame allocates
  std::optional<bool> prev_instance_;  // none until first asked
  bool locked_ = false;                // by LockWindowUpdate
  bool shown_ = false;                 // from ShowForm on
  Trace trace_;
  const InputEvent* handling_ = nullptr;  // the input the handlers have now
  std::vector<GiveWayRule*> give_way_rules_;
};

}  // namespace tb
