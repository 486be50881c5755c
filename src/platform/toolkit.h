#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/form.h"
#include "platform/input_event.h"
#include "platform/picture_box.h"
#include "platform/timer.h"
#include "platform/win_api.h"

namespace tb {

// Thrown by End(): the process stops at once. It unwinds every handler on
// the stack so that the window and the X resources are released on the way
// out; only the toolkit's own loop catches it.
struct EndProcess {
  int status = 0;
};

// Ends the process with status 1 and one line on standard error unless a
// picture of w x h pixels can be had (see ImageBytes).
void RequireImageSize(long long w, long long h);

// The forms toolkit that the saver's logic runs on: one startup form, its
// picture boxes and timers, the screen's measures, the previous-instance
// test, the command line, the event loop, unload and end, and the five
// Windows calls. The event loop and the timers are common to every
// backend; the backends supply the window system.
class Toolkit {
 public:
  explicit Toolkit(std::string command_line) : command_(std::move(command_line)) {}
  virtual ~Toolkit() = default;
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  // --- Creating the form and its controls ---------------------------------
  virtual std::unique_ptr<Form> CreateForm(const FormSettings& settings) = 0;
  virtual std::unique_ptr<PictureBox> CreatePictureBox(Form& parent,
                                                       const PictureBoxSettings& settings) = 0;

  // --- App and Screen -----------------------------------------------------
  // The arguments after the program's name, parted by single blanks.
  const std::string& Command() const { return command_; }
  virtual bool PrevInstance() = 0;
  // The screen's size in twips, as it is now.
  virtual float ScreenWidth() = 0;
  virtual float ScreenHeight() = 0;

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
  virtual BOOL LockWindowUpdate(HWND hWndLock) = 0;
  virtual int ShowCursor(BOOL bShow) = 0;
  virtual HDC GetDC(HWND hWnd) = 0;
  virtual BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1,
                      DWORD rop) = 0;

  // --- Timers, for Timer itself -------------------------------------------
  virtual Nanos Now() = 0;
  void AddTimer(Timer& timer) { timers_.push_back(&timer); }
  void RemoveTimer(Timer& timer);

 protected:
  // Shows the form once its load handler has returned.
  virtual void ShowForm(Form& form) = 0;
  // Hands every input event that is already waiting to Dispatch, without
  // blocking and without pushing half-drawn output to the screen.
  virtual void PumpInput() = 0;
  // Sends what is buffered, then blocks until input arrives or `deadline`
  // passes (nullopt: no deadline). Returns false to stop the loop.
  virtual bool Wait(std::optional<Nanos> deadline) = 0;

  // Delivers one input event to the form's handlers. Key and mouse events
  // are dropped while the form is disabled; a close always unloads.
  void Dispatch(const InputEvent& event);
  const std::vector<Timer*>& Timers() const { return timers_; }

 private:
  std::optional<Nanos> NextDeadline() const;

  std::string command_;
  std::vector<Timer*> timers_;
  FormHandlers* handlers_ = nullptr;
  Form* form_ = nullptr;
};

}  // namespace tb
