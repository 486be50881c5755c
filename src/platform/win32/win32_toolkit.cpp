// The Windows toolkit: window classes and procedures, the message loop and
// its waits, the instance test and the screen's measures.
#include "platform/win32/win32_toolkit.h"

#include <mmsystem.h>
#include <windowsx.h>

#include <cmath>

#include "forms/event_stamp.h"

// Newer than some headers: a waitable timer that keeps to its due time
// within the system's finest resolution (Windows 10, 1803 and later).
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace tb::win32 {

namespace {

constexpr int kIconId = 1;

template <typename T>
T* Owner(HWND w) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(w, GWLP_USERDATA));
}

LRESULT CALLBACK FormProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto* tk = Owner<Win32Toolkit>(w);
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (tk) tk->Paint(dc, ps.rcPaint);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT paints every pixel
    case WM_CLOSE:
      // Closed from outside: an unload, run from the message loop.
      if (tk) tk->CloseRequested();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The session ends and the process with it once this returns.
      if (wp && tk) tk->UnloadNow();
      return 0;
    case WM_DISPLAYCHANGE:
      if (tk) {
        tk->DisplayChanged();
        const RECT r = tk->VirtualScreen();
        ::SetWindowPos(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(w, msg, wp, lp);
}

}  // namespace

Win32Toolkit::Win32Toolkit(std::string command_line, HINSTANCE instance)
    : Toolkit(std::move(command_line)), instance_(instance) {
  QueryPerformanceFrequency(&frequency_);
  MeasureScreen();
  WindowDc screen(nullptr);
  tpp_ = 1440.0f / static_cast<float>(GetDeviceCaps(screen.get(), LOGPIXELSX));

  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  form.style = CS_OWNDC;  // one DC for the form's life: each frame is shown through it
  form.lpfnWndProc = FormProc;
  form.hInstance = instance;
  form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
  form.hIconSm = form.hIcon;
  form.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow; ShowCursor hides it
  form.lpszClassName = FormClass();
  RegisterClassExW(&form);

  wake_timer_.reset(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                           TIMER_ALL_ACCESS));
  if (!wake_timer_) {
    // An older system: a plain timer, with the system's clock made to tick
    // every millisecond while the saver runs (else waits end on its 15.6 ms
    // ticks, and frames come at 32 a second).
    wake_timer_.reset(CreateWaitableTimerW(nullptr, TRUE, nullptr));
    coarse_clock_raised_ = timeBeginPeriod(1) == TIMERR_NOERROR;
  }
}

Win32Toolkit::~Win32Toolkit() {
  window_.reset();  // while what its procedure may use is still here
  if (coarse_clock_raised_) timeEndPeriod(1);
}

// Another copy runs in this session when the named mutex exists already.
// The system releases it when the process ends, however it ends.
bool Win32Toolkit::FindPrevInstance() {
  instance_mutex_.reset(CreateMutexW(nullptr, FALSE, L"Local\\tilebounce.screensaver"));
  return GetLastError() == ERROR_ALREADY_EXISTS;
}

// The system's metrics are asked once, and again when the display changes:
// a tick asks the screen's size for every tile, and under Wine each
// question is several calls to its server.
void Win32Toolkit::MeasureScreen() {
  const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  virtual_screen_ = {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

PxRect Win32Toolkit::ScreenPixels() const {
  return {0, 0, virtual_screen_.right - virtual_screen_.left, virtual_screen_.bottom - virtual_screen_.top};
}

Nanos Win32Toolkit::Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<Nanos>(static_cast<double>(t.QuadPart) * 1e9 /
                            static_cast<double>(frequency_.QuadPart));
}

// The system stamps each input message, and each place in the pointer's
// history, with its tick count (GetTickCount), which is read here beside
// our own clock.
Nanos Win32Toolkit::MadeAt(DWORD stamp) { return StampTime(stamp, GetTickCount(), Now()); }

// The first frame is in the back buffer before the window shows, so that
// its first paint shows it.
void Win32Toolkit::ShowForm(Form& form) {
  HWND w = form.hwnd();
  scene_.Forget();
  DrawDueFrame();
  ShowWindow(w, SW_SHOW);
  SetForegroundWindow(w);
  SetFocus(w);
  UpdateWindow(w);
}

// Input messages are handled here, in the loop's own frame, so that an
// unload (which ends the process by unwinding) never crosses a window
// procedure of the system's.
bool Win32Toolkit::HandleInput(const MSG& msg) {
  std::int16_t button = 0;
  POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
  switch (msg.message) {
    case WM_LBUTTONDOWN: button = kLeftButton; break;
    case WM_RBUTTONDOWN: button = kRightButton; break;
    case WM_MBUTTONDOWN: button = kMiddleButton; break;
    case WM_XBUTTONDOWN: button = kOtherButton; break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      // The wheel is a button, as on the other systems; its message holds
      // a place on the screen.
      button = kOtherButton;
      ScreenToClient(msg.hwnd, &pt);
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_MOUSEMOVE: break;
    default: return false;
  }
  const auto shift = static_cast<std::int16_t>((GetKeyState(VK_SHIFT) < 0 ? kShiftMask : 0) |
                                               (GetKeyState(VK_CONTROL) < 0 ? kCtrlMask : 0) |
                                               (GetKeyState(VK_MENU) < 0 ? kAltMask : 0));
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
    Dispatch({InputEvent::Kind::Key, static_cast<std::int16_t>(msg.wParam), shift, 0, 0, MadeAt(msg.time)});
    return true;
  }
  if (button == 0) {
    HandleMove(msg, shift);
    return true;
  }
  // Pointer positions relative to the form (the only window).
  Dispatch({InputEvent::Kind::Button, button, shift, static_cast<float>(pt.x), static_cast<float>(pt.y),
            MadeAt(msg.time)});
  return true;
}

// The system keeps one pointer move in the queue: moves that come while we
// are busy are merged into one, which may look like a jump, and it posts
// moves of its own where the pointer stays (a window shown under it). The
// places the pointer took, and when it got to each, come back from the
// system's history, and each is handed on in turn with its time, so that
// the exit rules see the path as it was, and nothing of the input
// guard's time (see PointerPath).
void Win32Toolkit::HandleMove(const MSG& msg, std::int16_t shift) {
  if (MainForm() == nullptr || !MainForm()->Enabled()) {
    pointer_.Forget();
    return;
  }
  // The form covers the virtual screen from its top-left corner.
  const RECT v = VirtualScreen();
  const POINT on_screen{GET_X_LPARAM(msg.lParam) + v.left, GET_Y_LPARAM(msg.lParam) + v.top};
  MOUSEMOVEPOINT now{};
  now.x = on_screen.x & 0xFFFF;
  now.y = on_screen.y & 0xFFFF;
  now.time = msg.time;
  MOUSEMOVEPOINT history[64];
  int n = GetMouseMovePointsEx(sizeof now, &now, history, 64, GMMP_USE_DISPLAY_POINTS);
  if (n < 0) {
    // No entry with this message's time (a move the system posted itself):
    // the latest entry at this place, and when the pointer got there.
    now.time = 0;
    n = GetMouseMovePointsEx(sizeof now, &now, history, 64, GMMP_USE_DISPLAY_POINTS);
  }
  std::vector<PointerPoint> points;
  for (int i = 0; i < n; ++i) {
    const MOUSEMOVEPOINT& h = history[i];
    // Display points are 16-bit: left of or above the primary monitor they wrap.
    points.push_back({h.x > 32767 ? h.x - 65536 : h.x, h.y > 32767 ? h.y - 65536 : h.y, h.time});
  }
  for (const PointerPoint& p : pointer_.Moves({on_screen.x, on_screen.y, msg.time}, points))
    Dispatch({InputEvent::Kind::Move, 0, shift, static_cast<float>(p.x - v.left), static_cast<float>(p.y - v.top),
              MadeAt(p.time)});
}

// While drawing is locked, paint messages stay queued until the unlock,
// which shows the new frame; they then repaint from the back buffer. The
// queue is looked at as InputCheckLimit allows.
void Win32Toolkit::PumpInput() {
  if (!input_check_.Due(Now())) return;
  const UINT which = Locked() ? PM_QS_INPUT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE : 0;
  const auto timed = call_times_.Time(CallTimes::kPeekMessage);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | which)) {
    if (msg.message == WM_QUIT) End(static_cast<int>(msg.wParam));
    if (!HandleInput(msg)) DispatchMessageW(&msg);
    if (ended_) End(*ended_);
    if (close_requested_) {
      close_requested_ = false;
      Dispatch(CloseFor("the system asked the window to close"));
    }
  }
}

void Win32Toolkit::UnloadNow() {
  try {
    Dispatch({InputEvent::Kind::Close});
  } catch (const EndProcess& end) {
    ended_ = end.status;
  }
}

// Waits for a message, or until the timers' next deadline.
bool Win32Toolkit::Wait(std::optional<Nanos> deadline) {
  DWORD count = 0;
  HANDLE timer = wake_timer_.get();
  if (deadline) {
    const Nanos left = *deadline - Now();
    if (left <= 0) return true;
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(left / 100);  // relative, in 100 ns units
    const auto timed = call_times_.Time(CallTimes::kSetTimer);
    if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) count = 1;
  }
  // Without a timer to wake it (none could be made), the wait is timed in
  // whole milliseconds, as finely as the system's clock ticks.
  const DWORD ms = deadline && count == 0 ? static_cast<DWORD>(std::max<Nanos>(1, (*deadline - Now()) / kMillisecond))
                                          : INFINITE;
  const DWORD woke = MsgWaitForMultipleObjectsEx(count, &timer, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  input_check_.Waited(Now(), woke == WAIT_OBJECT_0 + count);
  return true;
}

}  // namespace tb::win32
