// The input guard and the exit rules on a real X server, with XTest input.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#include <functional>
#include <thread>

#include "print_by_name.h"
#include "xvfb_support.h"

namespace tb::xtest {
namespace {

using tb::testing_support::PrintTo;

class InputOnXvfb : public ::testing::Test {
 protected:
  InputOnXvfb() : x(640, 480) {
    PaintRootPattern(x.Dpy());
    MovePointer(x.Dpy(), 320, 240);
  }
  // Starts the saver and waits for its window.
  void Start() {
    saver = StartSaver(x, {"/S"});
    ASSERT_NE(WaitForSaverShown(x.Dpy(), Patience()), None);
  }
  // Starts the saver, gives it the input `give` sends as soon as it shows, and waits past
  // its first second: it must still run. Under Wine the second counts from
  // the end of the load, and a busy machine may take longer than that to
  // map the window, so that the input came after the guard; such a run
  // proves nothing and is made again, up to three times. An input that
  // does end the saver in its first second ends it every time.
  void StartAndGiveInputInTheGuard(const std::function<void()>& give) {
    const int attempts = UnderWine() ? 3 : 1;
    for (int attempt = 1;; ++attempt) {
      Start();
      if (HasFatalFailure()) return;
      give();
      std::this_thread::sleep_for(1300ms);
      if (saver->Running()) return;
      ASSERT_LT(attempt, attempts) << "ended by input during the first second";
    }
  }
  // True when the saver has ended and its window is gone.
  bool EndedWithin(Ms timeout) {
    const auto status = saver->WaitExit(timeout);
    XSync(x.Dpy(), False);
    return status.has_value() && *status == 0 && SaverWindows(x.Dpy()).empty();
  }
  Xvfb x;
  XTestInput input{x.Dpy()};
  std::unique_ptr<Process> saver;
};

class ExitRules : public InputOnXvfb, public ::testing::WithParamInterface<ExitInput> {};

// Each input is ignored in the first second, is not held for later, and
// ends the saver once it is armed.
TEST_P(ExitRules, EndOnlyAfterTheFirstSecond) {
  StartAndGiveInputInTheGuard([this] { GetParam().send(input); });
  if (HasFatalFailure()) return;
  GetParam().send(input);
  EXPECT_TRUE(EndedWithin(500ms));
}

INSTANTIATE_TEST_SUITE_P(Inputs, ExitRules, ::testing::ValuesIn(ExitInputs()),
                         [](const auto& info) { return std::string(info.param.name); });

// A pointer drifting 2 pixels at a time never ends the saver, whatever
// the saver is doing as the moves come.
TEST_F(InputOnXvfb, ARunOfSmallMovesDoesNotEndIt) {
  Start();
  std::this_thread::sleep_for(1200ms);
  for (int i = 0; i < 100; ++i) {
    MovePointer(x.Dpy(), 100 + 2 * i, 100 + i);  // 30 twips across, 15 down per move
    input.BetweenMoves(4ms);
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(saver->Running());
  MovePointer(x.Dpy(), 400, 200);
  EXPECT_TRUE(EndedWithin(500ms));
}

// Moves in the first second are ignored and not remembered: after it, the
// first move only records, a 2-pixel move keeps the saver, and a 10-pixel
// jump ends it. (Windows once replayed a position from the guard's second
// out of its pointer history, so the first small move looked like a jump.)
TEST_F(InputOnXvfb, MovesDuringTheGuardAreNotCarriedPastIt) {
  StartAndGiveInputInTheGuard([this] {
    for (int i = 0; i < 10; ++i) {
      MovePointer(x.Dpy(), 100 + 10 * i, 100);
      std::this_thread::sleep_for(20ms);
    }
  });
  if (HasFatalFailure()) return;
  MovePointer(x.Dpy(), 300, 300);
  std::this_thread::sleep_for(50ms);
  MovePointer(x.Dpy(), 302, 300);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(saver->Running()) << "the first moves after the guard ended it";
  MovePointer(x.Dpy(), 312, 300);
  EXPECT_TRUE(EndedWithin(500ms));
}

// The key that ends the saver, and keys pressed while it shows, go to the
// saver, not to the application that had the focus beneath it.
TEST_F(InputOnXvfb, KeysDoNotReachTheApplicationBeneath) {
  // The X11 build grabs the keyboard. Under Wine an X program beneath keeps
  // the X keyboard focus from Wine's windows, a case Windows does not have.
  if (UnderWine()) GTEST_SKIP() << "the keyboard grab of the X11 build";
  Display* d = x.Dpy();
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.event_mask = KeyPressMask;
  const Window app = XCreateWindow(d, x.Root(), 0, 0, 200, 200, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWEventMask, &attrs);
  XMapWindow(d, app);
  XSync(d, False);
  XSetInputFocus(d, app, RevertToParent, CurrentTime);
  XSync(d, True);
  PressKey(d, "b");
  int presses = 0;
  XEvent ev;
  while (XPending(d)) {
    XNextEvent(d, &ev);
    if (ev.type == KeyPress) ++presses;
  }
  ASSERT_EQ(presses, 1) << "the application should get keys before the saver starts";

  Start();
  PressKey(d, "c");
  std::this_thread::sleep_for(1200ms);
  PressKey(d, "d");
  EXPECT_TRUE(EndedWithin(500ms));
  XSync(d, False);
  while (XPending(d)) {
    XNextEvent(d, &ev);
    EXPECT_NE(ev.type, KeyPress) << "key " << ev.xkey.keycode << " reached the application";
  }
  XDestroyWindow(d, app);
}

}  // namespace
}  // namespace tb::xtest
