// A screen lock always wins over the saver, on a real X server with
// Debian's own lockers: started directly while the saver shows, or by
// xss-lock at the server's saver time, on logind's Lock and before sleep
// (logind is the tests' stand-in on a private system bus). Each time the
// saver ends, and the lock shows and keeps the keyboard past its retries.
// gtest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
// clang-format on

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "idle_support.h"
#include "print_by_name.h"
#include "xvfb_support.h"

namespace tb::xtest {

using namespace tb::testsupport;
using namespace tb::xsupport;

namespace {

using tb::testing_support::PrintTo;

constexpr int kW = 640, kH = 480;
constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_31";

struct Locker {
  const char* name;
  std::vector<std::string> argv;
  unsigned color;  // what it shows all over while locked
};

std::vector<Locker> Lockers() {
  return {{"i3lock", {"i3lock", "-n", "-c", "336699"}, 0x336699}, {"xsecurelock", {"xsecurelock"}, 0x000000}};
}

// The lock's colour all over the screen, and the keyboard not to be had by
// another client.
bool LockHolds(Display* d, unsigned color) {
  const Capture screen = ReadWindow(d, DefaultRootWindow(d), 0, 0, kW, kH);
  for (int y = 0; y < kH; y += 29)
    for (int x = 0; x < kW; x += 31)
      if (screen.Pixel(x, y) != color) return false;
  const int grab = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (grab == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
  XSync(d, False);
  return grab == AlreadyGrabbed;
}

class LockOnXvfb : public ::testing::Test {
 protected:
  LockOnXvfb() : x(kW, kH) {
    PaintRootPattern(x.Dpy());
    MovePointer(x.Dpy(), 300, 200);
  }
  std::vector<std::string> Env() {
    auto env = SaverEnv(x);
    env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + system_bus.Address());
    return env;
  }
  // logind's stand-in, serving the one session every caller is in.
  void ServeLogind(const std::string& state = "") {
    logind = std::make_unique<BusStandIn>("logind", system_bus.Dir(), Env(), state);
  }
  // With the trace on, so that its last line says which rule gave way.
  void StartSaver() {
    auto env = Env();
    env.push_back("TILEBOUNCE_TRACE=1");
    saver = std::make_unique<Process>(std::vector<std::string>{TILEBOUNCE_BIN, "/S"}, env, /*quiet=*/false,
                                      trace_dir + "/stderr.txt");
    ASSERT_NE(WaitForSaverShown(x.Dpy(), Patience()), None) << "the saver did not show";
  }
  // The trace's last word on why the saver ended names `rule`.
  void ExpectTheTraceToName(const std::string& rule) {
    std::string ended;
    for (const std::string& line : ReadLines(trace_dir + "/stderr.txt"))
      if (line.starts_with("tilebounce: trace: ended")) ended = line;
    EXPECT_NE(ended.find(rule), std::string::npos) << "the trace does not name \"" << rule << "\": \"" << ended
                                                   << "\"";
    EXPECT_NE(ended.find(", seen "), std::string::npos) << "the trace does not say when: \"" << ended << "\"";
  }
  // The saver ended as at input, and the lock shows and has the keyboard,
  // still once the slowest locker's retries (xsecurelock's, a second) are over.
  void ExpectTheLockWins(Process& locker, unsigned color) {
    EXPECT_EQ(saver->WaitExit(Patience()), 0) << "the saver did not end";
    ExpectTheTraceToName("lock");  // a locker's grab or window, or logind's lock
    EXPECT_TRUE(WaitUntil([&] { return LockHolds(x.Dpy(), color); }, Patience(), 20ms))
        << "the lock does not show, or does not have the keyboard";
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(locker.Running()) << "the locker gave up";
    EXPECT_TRUE(LockHolds(x.Dpy(), color)) << "the lock went";
  }

  ~LockOnXvfb() override {
    std::error_code ignored;
    std::filesystem::remove_all(trace_dir, ignored);
  }

  const std::string trace_dir = MakeTempDir("/tmp/tilebounce-lock-x11-");
  Xvfb x;
  PrivateBus system_bus;
  std::unique_ptr<BusStandIn> logind;
  std::unique_ptr<Process> saver;
};

class LockerStarted : public LockOnXvfb, public ::testing::WithParamInterface<Locker> {};

// Started directly (as xautolock, xidlehook or a lid-close hook start it),
// in the saver's first second, when input does not end it.
TEST_P(LockerStarted, WhileTheSaverShows) {
  StartSaver();
  Process locker(GetParam().argv, Env(), /*quiet=*/true);
  ExpectTheLockWins(locker, GetParam().color);
}

INSTANTIATE_TEST_SUITE_P(Lockers, LockerStarted, ::testing::ValuesIn(Lockers()),
                         [](const auto& info) { return std::string(info.param.name); });

// A locker drawing on a compositing manager's overlay makes no window of
// its own on the root: its grab of the pointer is what the saver sees.
TEST_F(LockOnXvfb, AnotherClientGrabbingThePointerEndsIt) {
  StartSaver();
  Display* other = XOpenDisplay(x.Name().c_str());
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                         None, CurrentTime),
            GrabSuccess);
  XSync(other, False);
  EXPECT_EQ(saver->WaitExit(Patience()), 0) << "the saver did not end";
  ExpectTheTraceToName("grabbed the pointer");
  XCloseDisplay(other);
}

// A locker's window over the whole screen, placed without a window
// manager's say as a locker's is, is given way to as it maps: the saver
// never raises its own window over it, not even for the moment before it
// ends.
TEST_F(LockOnXvfb, ALockersWindowIsNeverRaisedOver) {
  StartSaver();
  Display* other = XOpenDisplay(x.Name().c_str());
  ASSERT_NE(other, nullptr);
  const Window root = DefaultRootWindow(other);
  XSelectInput(other, root, SubstructureNotifyMask);
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  const Window lock = XCreateWindow(other, root, 0, 0, kW, kH, 0, CopyFromParent, InputOutput, CopyFromParent,
                                    CWOverrideRedirect, &attrs);
  XMapRaised(other, lock);
  XSync(other, False);
  EXPECT_EQ(saver->WaitExit(Patience()), 0) << "the saver did not end";
  ExpectTheTraceToName("covers the screen");
  // What the server told of the root's children: after the lock's map,
  // no other window moved in the stacking order.
  bool mapped = false;
  int restacked = 0;
  XSync(other, False);
  while (XPending(other) > 0) {
    XEvent ev;
    XNextEvent(other, &ev);
    if (ev.type == MapNotify && ev.xmap.window == lock) mapped = true;
    if (mapped && ev.type == ConfigureNotify && ev.xconfigure.window != lock) ++restacked;
  }
  EXPECT_TRUE(mapped);
  EXPECT_EQ(restacked, 0) << "the saver's window went over the lock's";
  XCloseDisplay(other);
}

// logind's Lock for the saver's session, and PrepareForSleep before the
// machine sleeps, end the saver with no locker at all: a lock host that
// answers them finds the keyboard free.
TEST_F(LockOnXvfb, LogindLockingTheSessionOrSleepEndsIt) {
  ServeLogind();
  for (const char* state : {"lock=1", "lock=1 sleep=1"}) {
    SCOPED_TRACE(state);
    StartSaver();
    logind->Set(state);
    EXPECT_EQ(saver->WaitExit(Patience()), 0) << "the saver did not end";
    ExpectTheTraceToName("logind");
  }
}

// Over a locked session the saver shows nothing and ends at once.
TEST_F(LockOnXvfb, OverALockedSessionItShowsNothing) {
  ServeLogind("locked=1");
  Process run({TILEBOUNCE_BIN, "/S"}, Env());
  bool shown = false;
  while (run.Running()) shown = shown || !SaverWindows(x.Dpy()).empty();
  EXPECT_EQ(run.WaitExit(Patience()), 0);
  EXPECT_FALSE(shown) << "the saver showed over the locked session";
}

// xss-lock, the lock host of many a window manager, starts its locker at
// the server's saver time, on logind's Lock and before sleep; each time
// the lock takes the screen from the saver.
struct XssLockCase {
  const char* name;
  std::function<void(Display*, BusStandIn&)> set_up;  // before the saver starts
  std::function<void(BusStandIn&)> then;               // once it shows
};

class XssLock : public LockOnXvfb, public ::testing::WithParamInterface<XssLockCase> {};

TEST_P(XssLock, StartsALockThatWins) {
  ServeLogind();
  Process host({"xss-lock", "--", "i3lock", "-n", "-c", "336699"}, Env(), /*quiet=*/true);
  // Ready once it is the server's saver and listens to its session.
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  const auto registered = [&] {
    return XScreenSaverQueryInfo(x.Dpy(), x.Root(), info) != 0 && info->kind == ScreenSaverExternal &&
           MatchRulesNaming(system_bus.Address(), kSessionPath) > 0;
  };
  ASSERT_TRUE(WaitUntil(registered, Patience(), 20ms)) << "xss-lock did not start";
  XFree(info);
  GetParam().set_up(x.Dpy(), *logind);
  StartSaver();
  GetParam().then(*logind);
  ExpectTheLockWins(host, 0x336699);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, XssLock,
    ::testing::Values(
        XssLockCase{"AtTheServersSaverTime",
                    [](Display* d, BusStandIn&) {
                      XSetScreenSaver(d, 3, 0, DontPreferBlanking, AllowExposures);
                      XResetScreenSaver(d);
                      XSync(d, False);
                    },
                    [](BusStandIn&) {}},
        XssLockCase{"OnLogindsLock", [](Display*, BusStandIn&) {}, [](BusStandIn& l) { l.Set("lock=1"); }},
        XssLockCase{"BeforeSleep", [](Display*, BusStandIn&) {}, [](BusStandIn& l) { l.Set("sleep=1"); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tb::xtest
