// The same input through every backend reaches the form as the same
// events: a key, a key with Shift held, the left, right and middle buttons
// and a turn of the wheel, sent to the toolkit's window on a real X server
// (the X11 build, and the Windows build under Wine) and on a real Wayland
// compositor. The in-memory toolkit takes its input in the form's terms
// already, so it is not among them. The window is input_probe (a form of
// the toolkit that writes each key and button it receives).
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sway_support.h"
#include "xvfb_support.h"

namespace tb {
namespace {

using namespace std::chrono_literals;
using namespace tb::testsupport;

// What the form receives, whatever the backend: "key <virtual-key code>
// <shift>", "button <button> <shift>".
const std::vector<std::string> kReceived = {
    "key 65 0",                  // a
    "key 16 1", "key 65 1",      // Shift, then a with Shift held
    "button 1 0", "button 2 0",  // left, right
    "button 4 0", "button 8 0",  // middle, the wheel
};

// The probe's lines (a Windows program ends them with CR LF).
std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> lines = ReadLines(file);
  for (std::string& l : lines)
    if (l.ends_with('\r')) l.pop_back();
  return lines;
}

std::vector<std::string> Events(const std::string& file) {
  std::vector<std::string> events;
  for (const std::string& l : Lines(file))
    if (l.starts_with("key ") || l.starts_with("button ")) events.push_back(l);
  return events;
}

// Waits until the probe has had the pointer's first move: the pointer is its.
bool PointerIn(const std::string& file) {
  return WaitUntil(
      [&] {
        for (const std::string& l : Lines(file))
          if (l == "move") return true;
        return false;
      },
      30000ms, 10ms);
}

// Runs the probe with `argv` and `env`, waits until `shown` holds, sends
// the input with `send` (given the probe's output file) and returns what
// the form received.
std::vector<std::string> Received(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                  const std::function<bool()>& shown,
                                  const std::function<void(const std::string&)>& send) {
  const std::string file = ::testing::TempDir() + "/input-probe-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
  std::filesystem::remove(file);
  Process probe(argv, env, /*quiet=*/false, file);
  EXPECT_TRUE(WaitUntil(shown, 30000ms, 10ms)) << "the probe's window did not show";
  send(file);
  WaitUntil([&] { return Events(file).size() >= kReceived.size(); }, 30000ms, 10ms);
  std::this_thread::sleep_for(200ms);  // anything more that comes
  probe.Signal(SIGTERM);
  probe.WaitExit(10000ms);
  return Events(file);
}

// The table's input through a display's input driver: the pointer put
// on the probe's window, then the keys and buttons.
void SendThrough(InputDriver& input, const std::string& file) {
  input.MoveTo(200, 150);
  input.MoveTo(210, 150);
  EXPECT_TRUE(PointerIn(file));
  input.Key(KEY_A);
  input.KeyWith(KEY_LEFTSHIFT, KEY_A);
  for (const std::uint32_t button : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}) {
    input.Click(button);
    std::this_thread::sleep_for(50ms);  // Wine's X11 driver may merge what comes together
  }
  input.Wheel();
}

// The top-left corner of the painted root turned black: the probe's window covers it.
bool Covered(Display* d) {
  const Capture c = xsupport::ReadWindow(d, DefaultRootWindow(d), 0, 0, 4, 1);
  return c.Pixel(1, 0) == 0 && c.Pixel(3, 0) == 0;
}

TEST(InputTable, X11) {
  xsupport::Xvfb x(400, 300);
  xsupport::PaintRootPattern(x.Dpy());
  xsupport::XTestInput input(x.Dpy());
  const auto got = Received({TILEBOUNCE_INPUT_PROBE}, xsupport::SaverEnv(x), [&] { return Covered(x.Dpy()); },
                            [&](const std::string& file) { SendThrough(input, file); });
  EXPECT_EQ(got, kReceived);
}

TEST(InputTable, WindowsUnderWine) {
  const std::string probe = TILEBOUNCE_WINE_PROBE;
  if (probe.empty()) GTEST_SKIP() << "no Windows build named";
  std::vector<std::string> got;
  {
    xsupport::Xvfb x(400, 300);
    xsupport::PaintRootPattern(x.Dpy());
    xsupport::XTestInput input(x.Dpy());
    std::vector<std::string> env = xsupport::SaverEnv(x);
    const std::vector<std::string> wine = xsupport::WineEnv();
    env.insert(env.end(), wine.begin(), wine.end());
    got = Received({"/usr/lib/wine/wine64", probe}, env, [&] { return Covered(x.Dpy()); },
                   [&](const std::string& file) { SendThrough(input, file); });
  }
  // Wine's server keeps the display it saw for a moment: let it go.
  Process({"/usr/lib/wine/wineserver", "-w"}, xsupport::WineEnv(), /*quiet=*/true).WaitExit(10000ms);
  EXPECT_EQ(got, kReceived);
}

TEST(InputTable, Wayland) {
  wlsupport::Sway sway({{0, 0, 400, 300}});
  wlsupport::VirtualInput input(sway);
  const auto got = Received({TILEBOUNCE_INPUT_PROBE}, sway.ClientEnv(), [&] { return CoverShows(sway, 0); },
                            [&](const std::string& file) { SendThrough(input, file); });
  EXPECT_EQ(got, kReceived);
}

}  // namespace
}  // namespace tb
