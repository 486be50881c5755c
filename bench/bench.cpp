// Measures the saver on private Xvfb servers at 1920 x 1080 and 3840 x 2160:
// start-up, the cost of a frame in our process and in the X server (against
// one full-screen blit), the pacing of the ticks and the peak memory.
// Prints a Markdown table.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "lifecycle/form1.h"
#include "forms/clock.h"
#include "platform/x11/x11_toolkit.h"
#include "proc_stats.h"
#include "report.h"
#include "wayland_bench.h"
#include "xvfb_support.h"

namespace tb::bench {
namespace {

using namespace std::chrono_literals;
using testsupport::Process;
using xsupport::Xvfb;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double OwnCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct EmptyLoop {
  double cpu_ms;  // per wake-up
  int late;       // wake-ups more than half a frame late
};

// A loop that does nothing but sleep until the next 1/60 s: the CPU that
// the operating system charges any 60 Hz program per wake-up, and how often
// the machine wakes it late.
EmptyLoop RunEmptyLoop(int frames) {
  const double c0 = OwnCpuMs();
  auto next = Clock::now();
  int late = 0;
  for (int i = 0; i < frames; ++i) {
    next += std::chrono::nanoseconds(tb::kSecond / 60);
    std::this_thread::sleep_until(next);
    if (Clock::now() - next > std::chrono::nanoseconds(tb::kSecond / 120)) ++late;
  }
  return {(OwnCpuMs() - c0) / frames, late};
}


// A smooth picture with no black in it, so that the saver's black shows.
void PaintRoot(Display* d) {
  const int s = DefaultScreen(d);
  const int w = DisplayWidth(d, s), h = DisplayHeight(d, s);
  xsupport::PaintRoot(d, [w, h](int x, int y) {
    return 0x404040U + (static_cast<unsigned>(x * 191 / w) << 16) +
           (static_cast<unsigned>(y * 191 / h) << 8) + 0x40U;
  });
}

unsigned long PixelAt(Display* d, int x, int y) {
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
  XDestroyImage(img);
  return p;
}

Window SaverWindow(Display* d) {
  const auto ws = xsupport::SaverWindows(d);
  return ws.empty() ? None : ws[0];
}

void StopSaver(Display* d, Process& saver) {
  saver.Signal(SIGTERM);
  saver.WaitExit(5000ms);
  testsupport::WaitUntil([&] { return SaverWindow(d) == None; }, 5000ms);
}

// From exec to the first frame with the tiles on screen: the corner pixel
// turns black (the saver's window, where the pattern has no black) while the
// middle of the first tile still shows the picture.
std::vector<double> StartupMs(const Xvfb& x, int w, int h, int runs) {
  Display* d = x.Dpy();
  std::vector<double> out;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    auto saver = xsupport::StartSaver(x, {"/S"});
    const bool shown = testsupport::WaitUntil(
        [&] { return PixelAt(d, 0, 0) == 0 && PixelAt(d, w / 16, h / 12) != 0; }, 5000ms, 200us);
    const double ms = MsSince(t0);
    if (shown) out.push_back(ms);
    StopSaver(d, *saver);
  }
  return out;
}

// One copy of the whole screen into a pixmap, in the X server.
std::vector<double> SnapshotMs(Display* d, int w, int h, int runs) {
  const Window root = DefaultRootWindow(d);
  XGCValues v{};
  v.subwindow_mode = IncludeInferiors;
  GC gc = XCreateGC(d, root, GCSubwindowMode, &v);
  std::vector<double> out;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    const Pixmap pm = XCreatePixmap(d, root, static_cast<unsigned>(w), static_cast<unsigned>(h), 24);
    XCopyArea(d, root, pm, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0);
    XSync(d, False);
    out.push_back(MsSince(t0));
    XFreePixmap(d, pm);
  }
  XFreeGC(d, gc);
  XSync(d, False);
  return out;
}

struct FrameCost {
  double server_ms, client_ms;
};

// The baseline frame: one full-screen copy from a pixmap to a window, back
// to back or, when `paced`, one every 1/60 s. The pixmap holds the
// desktop's picture, as a client's would: a pixmap never drawn into may
// read as the kernel's zero page (when the server's memory for it is
// freshly mapped), which costs almost nothing to read, and makes the
// baseline swing by up to 3 x from run to run.
FrameCost BlitFrame(const Xvfb& x, Process& server, int w, int h, int frames, bool paced = false) {
  Display* d = x.Dpy();
  XSetWindowAttributes a{};
  a.override_redirect = True;
  const Window win = XCreateWindow(d, x.Root(), 0, 0, static_cast<unsigned>(w),
                                   static_cast<unsigned>(h), 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect, &a);
  XMapWindow(d, win);
  const Pixmap pm = XCreatePixmap(d, win, static_cast<unsigned>(w), static_cast<unsigned>(h), 24);
  GC gc = XCreateGC(d, win, 0, nullptr);
  XSetSubwindowMode(d, gc, IncludeInferiors);
  XCopyArea(d, x.Root(), pm, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0);
  XSetSubwindowMode(d, gc, ClipByChildren);
  XSync(d, False);
  const auto s0 = CpuNanos(server.Pid());
  const double c0 = OwnCpuMs();
  auto next = Clock::now();
  for (int i = 0; i < frames; ++i) {
    XCopyArea(d, pm, win, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0);
    XSync(d, False);
    if (paced) {
      next += std::chrono::nanoseconds(tb::kSecond / 60);
      std::this_thread::sleep_until(next);
    }
  }
  const FrameCost cost{static_cast<double>(CpuNanos(server.Pid()) - s0) / 1e6 / frames,
                       (OwnCpuMs() - c0) / frames};
  XFreeGC(d, gc);
  XFreePixmap(d, pm);
  XDestroyWindow(d, win);
  XSync(d, False);
  return cost;
}

// The saver's own tick, run back to back in this process on the saver's own
// toolkit and form, each tick waited for (XSync) so that its server work is
// done before the next.
FrameCost TickFrame(const Xvfb& x, Process& server, int frames) {
  setenv("DISPLAY", x.Name().c_str(), 1);
  std::string error;
  auto tk = x11::X11Toolkit::Open("/S", error);
  if (!tk) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    std::exit(1);
  }
  FrameCost cost{};
  {
    Form1 form(*tk);
    if (tk->Start(form, form.Window())) {
      std::fprintf(stderr, "bench: the saver did not start\n");
      std::exit(1);
    }
    XSync(tk->Dpy(), False);
    const auto s0 = CpuNanos(server.Pid());
    const double c0 = OwnCpuMs();
    for (int i = 0; i < frames; ++i) {
      form.Timer1_Timer();
      XSync(tk->Dpy(), False);
    }
    cost = {static_cast<double>(CpuNanos(server.Pid()) - s0) / 1e6 / frames,
            (OwnCpuMs() - c0) / frames};
  }
  return cost;
}

struct PacedRun {
  double saver_ms_per_frame, server_ms_per_frame;
  double ticks_per_second;
  std::vector<double> intervals_ms;
  int dropped;
  long peak_rss_kib;
};

// The real program for `seconds`, as it runs: its CPU and the server's per
// tick, and the time between ticks, seen from outside as the damage that
// each frame does to the saver's window (one notice a frame: each notice
// is answered by clearing the damage, long before the next frame).
PacedRun Paced(const Xvfb& x, Process& server, double seconds) {
  Display* d = x.Dpy();
  int damage_event = 0, damage_error = 0;
  int major = 1, minor = 1;
  if (!XDamageQueryExtension(d, &damage_event, &damage_error) ||
      !XDamageQueryVersion(d, &major, &minor)) {
    std::fprintf(stderr, "bench: the X server has no DAMAGE extension\n");
    std::exit(1);
  }
  auto saver = xsupport::StartSaver(x, {"/S"});
  testsupport::WaitUntil([&] { return SaverWindow(d) != None; }, testsupport::Slack(5000ms));
  std::this_thread::sleep_for(testsupport::Slack(500ms));
  const Damage damage = XDamageCreate(d, SaverWindow(d), XDamageReportNonEmpty);
  XSync(d, True);
  XDamageSubtract(d, damage, None, None);  // the notice just dropped: start afresh
  const auto sv0 = CpuNanos(saver->Pid());
  const auto s0 = CpuNanos(server.Pid());
  const auto t0 = Clock::now();
  std::vector<Clock::time_point> ticks;
  while (MsSince(t0) < seconds * 1000) {
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, 50);
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == damage_event + XDamageNotify) {
        ticks.push_back(Clock::now());
        XDamageSubtract(d, damage, None, None);
        XFlush(d);
      }
    }
  }
  const double elapsed = MsSince(t0) / 1000;
  PacedRun run{};
  const double n = std::max<double>(1, static_cast<double>(ticks.size()));
  run.saver_ms_per_frame = static_cast<double>(CpuNanos(saver->Pid()) - sv0) / 1e6 / n;
  run.server_ms_per_frame = static_cast<double>(CpuNanos(server.Pid()) - s0) / 1e6 / n;
  run.ticks_per_second = static_cast<double>(ticks.size()) / elapsed;
  const double period = 1000.0 / 60;
  for (std::size_t i = 1; i < ticks.size(); ++i) {
    const double ms = std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count();
    run.intervals_ms.push_back(ms);
    run.dropped += std::max(0, static_cast<int>(ms / period + 0.5) - 1);
  }
  run.peak_rss_kib = PeakRssKiB(saver->Pid());
  XDamageDestroy(d, damage);
  XSync(d, False);  // before the saver, and with it the damaged window, goes
  StopSaver(d, *saver);
  return run;
}

void Measure(int w, int h, bool is_4k) {
  Xvfb x(w, h);
  Process& server = x.Server();
  PaintRoot(x.Dpy());
  const char* title = is_4k ? "3840 x 2160" : "1920 x 1080";

  std::vector<Row> rows;
  const auto startup = StartupMs(x, w, h, 15);
  rows.push_back({"start-up to first tiled frame", Quantile(startup, .5), Quantile(startup, .99), "ms",
                  is_4k ? "<= 60 ms" : "<= 30 ms"});
  const auto snap = SnapshotMs(x.Dpy(), w, h, 21);
  rows.push_back({"snapshot alone (root to pixmap)", Quantile(snap, .5), Quantile(snap, .99), "ms", ""});

  std::vector<double> server_ratio, client_full, server_full, base;
  for (int run = 0; run < 5; ++run) {
    const FrameCost blit = BlitFrame(x, server, w, h, 300);
    const FrameCost tick = TickFrame(x, server, 300);
    base.push_back(blit.server_ms);
    server_full.push_back(tick.server_ms);
    client_full.push_back(tick.client_ms);
    server_ratio.push_back(tick.server_ms / blit.server_ms);
  }
  rows.push_back({"baseline: one full-screen blit, X server CPU", Quantile(base, .5), Quantile(base, .99),
                  "ms", ""});
  rows.push_back({"full speed: X server CPU per frame", Quantile(server_full, .5),
                  Quantile(server_full, .99), "ms", ""});
  rows.push_back({"full speed: X server CPU / baseline", Quantile(server_ratio, .5),
                  Quantile(server_ratio, .99), "x", is_4k ? "<= 0.8 x" : "<= 1.0 x"});
  rows.push_back({"full speed: our CPU per frame (with a round trip)", Quantile(client_full, .5),
                  Quantile(client_full, .99), "ms", ""});

  std::vector<double> saver_paced, server_paced, paced_ratio, rate, rss, floor, base_paced;
  std::vector<double> intervals;
  int dropped = 0, empty_late = 0;
  for (int run = 0; run < 3; ++run) {
    const EmptyLoop empty = RunEmptyLoop(600);
    floor.push_back(empty.cpu_ms);
    empty_late += empty.late;
    const double base_ms = BlitFrame(x, server, w, h, 180, true).server_ms;
    base_paced.push_back(base_ms);
    const PacedRun p = Paced(x, server, 10);
    saver_paced.push_back(p.saver_ms_per_frame);
    server_paced.push_back(p.server_ms_per_frame);
    paced_ratio.push_back(p.server_ms_per_frame / base_ms);
    rate.push_back(p.ticks_per_second);
    rss.push_back(static_cast<double>(p.peak_rss_kib) / 1024);
    intervals.insert(intervals.end(), p.intervals_ms.begin(), p.intervals_ms.end());
    dropped += p.dropped;
  }
  rows.push_back({"60 Hz: an empty loop's CPU per wake-up (floor)", Quantile(floor, .5),
                  Quantile(floor, .99), "ms", ""});
  rows.push_back({"60 Hz: our CPU per frame", Quantile(saver_paced, .5), Quantile(saver_paced, .99), "ms",
                  "<= 0.1 ms"});
  rows.push_back({"60 Hz baseline: one blit a frame, X server CPU", Quantile(base_paced, .5),
                  Quantile(base_paced, .99), "ms", ""});
  rows.push_back({"60 Hz: X server CPU per frame", Quantile(server_paced, .5),
                  Quantile(server_paced, .99), "ms", ""});
  rows.push_back({"60 Hz: X server CPU / baseline", Quantile(paced_ratio, .5), Quantile(paced_ratio, .99),
                  "x", is_4k ? "<= 0.8 x" : "<= 1.0 x"});
  rows.push_back({"ticks per second (3 runs of 10 s)", Quantile(rate, .5), Quantile(rate, .01), "/s",
                  ">= 58.5 /s (p99 column: slowest run)"});
  rows.push_back({"interval between ticks", Quantile(intervals, .5), Quantile(intervals, .99), "ms", ""});
  rows.push_back({"ticks dropped in 30 s", static_cast<double>(dropped), static_cast<double>(dropped), "",
                  ""});
  rows.push_back({"reference: an empty 60 Hz loop's late wake-ups in 30 s",
                  static_cast<double>(empty_late), static_cast<double>(empty_late), "", ""});
  rows.push_back({"peak RSS", Quantile(rss, .5), Quantile(rss, .99), "MiB",
                  is_4k ? "<= 16 MiB" : ""});
  Print(rows, title);
}

struct CallTime {
  std::string call;
  double ms = 0;
};

// What the Windows build writes of its calls when TILEBOUNCE_CALL_TIMES
// names a file: a line of frames, then a name and a total in ms a line.
std::vector<CallTime> ReadCallTimes(const std::string& path, double& frames) {
  std::ifstream in(path);
  std::vector<CallTime> out;
  std::string line;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const double value = std::atof(line.c_str() + tab + 1);
    if (line.compare(0, tab, "frames") == 0) frames = value;
    else out.push_back({line.substr(0, tab), value});
  }
  return out;
}

// The Windows build under Wine on Xvfb (TILEBOUNCE_SAVER names the .scr):
// its pacing and its own CPU per frame, 3 runs of 10 s, and where the time
// of a frame goes: the two kinds of system call that take the most.
void MeasureWine(int w, int h) {
  Xvfb x(w, h);
  PaintRoot(x.Dpy());
  const std::string times_file = "/tmp/tilebounce-bench-calls-" + std::to_string(getpid());
  setenv("TILEBOUNCE_CALL_TIMES", ("Z:" + times_file).c_str(), 1);
  std::vector<double> saver_paced, server_paced, rate, intervals;
  std::vector<CallTime> calls;
  double frames = 0;
  int dropped = 0;
  for (int run = 0; run < 3; ++run) {
    std::remove(times_file.c_str());
    const PacedRun p = Paced(x, x.Server(), 10);
    double run_frames = 0;
    const std::vector<CallTime> run_calls = ReadCallTimes(times_file, run_frames);
    if (calls.empty()) calls = run_calls;
    else
      for (std::size_t i = 0; i < calls.size() && i < run_calls.size(); ++i) calls[i].ms += run_calls[i].ms;
    frames += run_frames;
    saver_paced.push_back(p.saver_ms_per_frame);
    server_paced.push_back(p.server_ms_per_frame);
    rate.push_back(p.ticks_per_second);
    intervals.insert(intervals.end(), p.intervals_ms.begin(), p.intervals_ms.end());
    dropped += p.dropped;
  }
  std::vector<Row> rows;
  rows.push_back({"ticks per second (3 runs of 10 s)", Quantile(rate, .5), Quantile(rate, .01), "/s",
                  "57 to 63 /s (p99 column: slowest run)"});
  rows.push_back({"interval between ticks", Quantile(intervals, .5), Quantile(intervals, .99), "ms", ""});
  rows.push_back({"ticks dropped in 30 s", static_cast<double>(dropped), static_cast<double>(dropped), "", ""});
  rows.push_back({"our CPU per frame (the Windows process)", Quantile(saver_paced, .5),
                  Quantile(saver_paced, .99), "ms", ""});
  std::sort(calls.begin(), calls.end(), [](const CallTime& a, const CallTime& b) { return a.ms > b.ms; });
  for (std::size_t i = 0; i < calls.size() && i < 2 && frames > 0; ++i) {
    const double ms = calls[i].ms / frames;
    rows.push_back({"per frame, in " + calls[i].call, ms, ms, "ms", "(3 runs together)"});
  }
  std::remove(times_file.c_str());
  unsetenv("TILEBOUNCE_CALL_TIMES");
  rows.push_back({"X server CPU per frame", Quantile(server_paced, .5), Quantile(server_paced, .99), "ms",
                  ""});
  const std::string title = "Windows build under Wine, " + std::to_string(w) + " x " + std::to_string(h);
  Print(rows, title.c_str());
}

}  // namespace
}  // namespace tb::bench

// With no argument: the X11 build at 1920 x 1080 and 3840 x 2160.
// --1080p-only: the first of those. --wine SCR: the Windows build SCR
// under Wine (WINEPREFIX and the rest of Wine's environment from the caller).
// --wayland: the saver on a headless sway at 1920 x 1080 (and through
// each screen source it offers, side by side; --wayland-sources: that
// alone); --kwin and
// --gnome: the same on a headless KWin and a headless GNOME Shell.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--wayland") {
    tb::bench::MeasureWayland(1920, 1080);
    tb::bench::MeasureWaylandSources(1920, 1080);
    return 0;
  }
  if (mode == "--wayland-sources") {
    tb::bench::MeasureWaylandSources(1920, 1080);
    return 0;
  }
  if (mode == "--gnome") {
    tb::bench::MeasureGnome(1920, 1080);
    return 0;
  }
  if (mode == "--kwin") {
    tb::bench::MeasureKWin(1920, 1080);
    return 0;
  }
  if (mode == "--wine" && argc > 2) {
    setenv("TILEBOUNCE_SAVER", argv[2], 1);
    tb::bench::MeasureWine(1024, 768);
    tb::bench::MeasureWine(1920, 1080);
    return 0;
  }
  tb::bench::Measure(1920, 1080, false);
  if (mode != "--1080p-only") tb::bench::Measure(3840, 2160, true);
  return 0;
}
