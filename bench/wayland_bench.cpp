// The saver on a private headless compositor, sway, KWin or GNOME Shell
// (software rendering): start-up to its first tiled frame, its CPU and the
// compositor's per frame against a client that commits one full-output
// buffer a frame, the pace of its ticks and its peak memory.
#include "wayland_bench.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <optional>
#include <thread>

#include "gnome_support.h"
#include "kwin_support.h"
#include "forms/clock.h"
#include "platform/wayland/cover/layer_shell_protocol.h"
#include "platform/wayland/cover/xdg_shell_protocol.h"
#include "platform/wayland/snapshot/screencopy_protocol.h"
#include "proc_stats.h"
#include "report.h"
#include "sway_support.h"
#include "tile_frames.h"

namespace tb::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using wl::Owned;
using wl::ShmImage;
using testsupport::Compositor;
using wlsupport::KWin;
using wlsupport::Sway;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Counts only the calling thread, and time spent asleep adds nothing. RunBaseline paces itself on
// the thread that calls this, so the difference of two readings around it is the client's own
// work.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// How the benchmark reads one pixel of the output where the compositor
// has no screencopy.
using PixelReader = std::function<unsigned(int x, int y)>;

// A client of the benchmark's own: it reads single pixels of the output
// (with screencopy, or else `reader`), and it is the baseline, which
// covers the output with a layer surface (or, without layer-shell, a
// fullscreen window) and commits one full-output buffer a frame.
class BenchClient {
 public:
  // Throws when the connection fails or a needed global is missing, so a constructed client can
  // always run Pixels and RunBaseline.
  explicit BenchClient(const Compositor& compositor, PixelReader reader = {}) : reader_(std::move(reader)) {
    dpy_.reset(wl_display_connect(compositor.Socket().c_str()));
    if (!dpy_) throw std::runtime_error("cannot connect to the compositor");
    registry_.reset(wl_display_get_registry(dpy_.get()));
    // Static because libwayland keeps the pointer to the listener and does not copy the table.
    static const wl_registry_listener listener = {
        [](void* data, wl_registry* r, std::uint32_t name, const char* iface, std::uint32_t) {
          auto* c = static_cast<BenchClient*>(data);
          const std::string i = iface;
          // Version 4 is the first with wl_surface_damage_buffer, which RunBaseline calls.
          if (i == wl_compositor_interface.name)
            c->compositor_.reset(static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 4)));
          else if (i == wl_shm_interface.name)
            c->shm_.reset(static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1)));
          else if (i == zwlr_layer_shell_v1_interface.name)
            c->layers_.reset(static_cast<zwlr_layer_shell_v1*>(
                wl_registry_bind(r, name, &zwlr_layer_shell_v1_interface, 1)));
          else if (i == xdg_wm_base_interface.name)
            c->wm_.reset(static_cast<xdg_wm_base*>(wl_registry_bind(r, name, &xdg_wm_base_interface, 1)));
          else if (i == zwlr_screencopy_manager_v1_interface.name)
            c->copier_.reset(static_cast<zwlr_screencopy_manager_v1*>(
                wl_registry_bind(r, name, &zwlr_screencopy_manager_v1_interface, 2)));
          else if (i == wl_output_interface.name && !c->output_)
            c->output_.reset(static_cast<wl_output*>(wl_registry_bind(r, name, &wl_output_interface, 3)));
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry_.get(), &listener, this);
    // The compositor announces its globals before it answers the sync, so one round trip is enough
    // for the listener to have bound them all.
    wl_display_roundtrip(dpy_.get());
    // The alternatives are checked in pairs: without layer-shell there must be xdg_wm_base, and
    // without screencopy the caller must have given a reader.
    if (!compositor_ || !shm_ || (!layers_ && !wm_) || (!copier_ && !reader_) || !output_)
      throw std::runtime_error("the compositor lacks a global the benchmark needs");
    // A compositor may take a client that leaves pings unanswered for hung. The pong goes out only
    // while events are dispatched, in Pixels or RunBaseline.
    if (wm_) {
      static const xdg_wm_base_listener ping = {[](void*, xdg_wm_base* wm, std::uint32_t serial) { xdg_wm_base_pong(wm, serial); }};
      xdg_wm_base_add_listener(wm_.get(), &ping, nullptr);
    }
  }

  // The colours of the output's pixels at `points`, as its next frames show
  // them (each copy is made when the compositor next draws the output).
  std::vector<unsigned> Pixels(const std::vector<std::pair<int, int>>& points) {
    // The reader is asked for one point after another, so the colours may come from different
    // frames. The screencopy path below sends all its requests before it waits.
    if (!copier_) {
      std::vector<unsigned> out;
      for (const auto& [x, y] : points) out.push_back(reader_(x, y));
      return out;
    }
    // The state of one copy request. It lives on the heap because the listener holds its address,
    // which must not move when the vector of copies grows.
    struct Copy {
      BenchClient* c;
      Owned<zwlr_screencopy_frame_v1> frame;
      std::unique_ptr<ShmImage> image;
      bool done = false;
    };
    static const zwlr_screencopy_frame_v1_listener listener = {
        [](void* data, zwlr_screencopy_frame_v1* f, std::uint32_t format, std::uint32_t w, std::uint32_t h,
           std::uint32_t stride) {
          auto* copy = static_cast<Copy*>(data);
          // The compositor dictates size, format and stride, so the buffer can only be made once
          // this event has come.
          copy->image = ShmImage::Create(copy->c->shm_.get(), static_cast<int>(w), static_cast<int>(h), format,
                                         static_cast<int>(stride));
          // At version 2 of the protocol no event marks the end of the buffer descriptions, so the
          // copy can be asked for at once.
          zwlr_screencopy_frame_v1_copy(f, copy->image->Buffer());
        },
        [](void*, zwlr_screencopy_frame_v1*, std::uint32_t) {},
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
          static_cast<Copy*>(data)->done = true;
        },
        [](void* data, zwlr_screencopy_frame_v1*) {
          auto* copy = static_cast<Copy*>(data);
          // A missing image marks the failure. Setting done as well keeps the wait loop from
          // hanging on a copy that will never be ready.
          copy->image.reset();
          copy->done = true;
        },
        [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
        [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
        [](void*, zwlr_screencopy_frame_v1*) {}};
    std::vector<std::unique_ptr<Copy>> copies;
    for (const auto& [x, y] : points) {
      auto copy = std::make_unique<Copy>();
      copy->c = this;
      copy->frame.reset(zwlr_screencopy_manager_v1_capture_output_region(copier_.get(), 0, output_.get(), x, y, 1, 1));
      zwlr_screencopy_frame_v1_add_listener(copy->frame.get(), &listener, copy.get());
      copies.push_back(std::move(copy));
    }
    const auto all_done = [&copies] {
      for (const auto& c : copies)
        if (!c->done) return false;
      return true;
    };
    // Dispatching sends the queued requests, then blocks until events come. There is no time limit
    // here: the loop ends when each copy is ready or has failed, or throws when the connection
    // breaks.
    while (!all_done())
      if (wl_display_dispatch(dpy_.get()) < 0) throw std::runtime_error("lost the compositor");
    std::vector<unsigned> out;
    // Real colours are cut to 24 bits, so 0xFFFFFFFF cannot be one of them and tells the caller
    // that the copy failed.
    for (const auto& c : copies) out.push_back(c->image ? (c->image->Row(0)[0] & 0xFFFFFFU) : 0xFFFFFFFFU);
    return out;
  }

  // The baseline for `seconds`: one full-output buffer committed every
  // 1/60 s, two buffers taken in turn. Returns the frames committed.
  int RunBaseline(double seconds) {
    Owned<wl_surface> surface(wl_compositor_create_surface(compositor_.get()));
    Owned<zwlr_layer_surface_v1> layer;
    Owned<xdg_surface> window;
    Owned<xdg_toplevel> toplevel;
    int w = 0, h = 0;
    struct Size {
      int *w, *h;
    } size{&w, &h};
    if (layers_) {
      layer.reset(zwlr_layer_shell_v1_get_layer_surface(layers_.get(), surface.get(), output_.get(),
                                                        ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "baseline"));
      static const zwlr_layer_surface_v1_listener listener = {
          [](void* data, zwlr_layer_surface_v1* l, std::uint32_t serial, std::uint32_t cw, std::uint32_t ch) {
            *static_cast<Size*>(data)->w = static_cast<int>(cw);
            *static_cast<Size*>(data)->h = static_cast<int>(ch);
            zwlr_layer_surface_v1_ack_configure(l, serial);
          },
          [](void*, zwlr_layer_surface_v1*) {}};
      zwlr_layer_surface_v1_add_listener(layer.get(), &listener, &size);
      zwlr_layer_surface_v1_set_anchor(layer.get(), 15);
      zwlr_layer_surface_v1_set_exclusive_zone(layer.get(), -1);
    } else {
      window.reset(xdg_wm_base_get_xdg_surface(wm_.get(), surface.get()));
      static const xdg_surface_listener listener = {
          [](void*, xdg_surface* s, std::uint32_t serial) { xdg_surface_ack_configure(s, serial); }};
      xdg_surface_add_listener(window.get(), &listener, nullptr);
      toplevel.reset(xdg_surface_get_toplevel(window.get()));
      // Filled by name: a newer header lists events of versions never
      // bound here, which stay null.
      static constexpr xdg_toplevel_listener sizes = [] {
        xdg_toplevel_listener l{};
        l.configure = [](void* data, xdg_toplevel*, std::int32_t cw, std::int32_t ch, wl_array*) {
          if (cw > 0) *static_cast<Size*>(data)->w = cw;
          if (ch > 0) *static_cast<Size*>(data)->h = ch;
        };
        l.close = [](void*, xdg_toplevel*) {};
        return l;
      }();
      xdg_toplevel_add_listener(toplevel.get(), &sizes, &size);
      xdg_toplevel_set_fullscreen(toplevel.get(), output_.get());
    }
    wl_surface_commit(surface.get());
    wl_display_roundtrip(dpy_.get());
    std::unique_ptr<ShmImage> buffers[2];
    for (int i = 0; i < 2; ++i) {
      buffers[i] = ShmImage::Create(shm_.get(), w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) buffers[i]->Row(y)[x] = 0xFF404040U + static_cast<unsigned>((x + y + i) & 0x7F);
    }
    auto next = Clock::now();
    const auto end = next + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    int frames = 0;
    for (; Clock::now() < end; ++frames) {
      wl_surface_attach(surface.get(), buffers[frames % 2]->Buffer(), 0, 0);
      wl_surface_damage_buffer(surface.get(), 0, 0, w, h);
      wl_surface_commit(surface.get());
      wl_display_flush(dpy_.get());
      next += std::chrono::nanoseconds(kSecond / 60);
      std::this_thread::sleep_until(next);
      // Read what came (the buffers' releases) without waiting.
      while (wl_display_prepare_read(dpy_.get()) != 0) wl_display_dispatch_pending(dpy_.get());
      pollfd p{wl_display_get_fd(dpy_.get()), POLLIN, 0};
      if (poll(&p, 1, 0) > 0)
        wl_display_read_events(dpy_.get());
      else
        wl_display_cancel_read(dpy_.get());
      wl_display_dispatch_pending(dpy_.get());
    }
    toplevel.reset();
    window.reset();
    layer.reset();
    surface.reset();
    wl_display_roundtrip(dpy_.get());
    return frames;
  }

 private:
  PixelReader reader_;
  // Declared before the protocol objects, so it is destroyed after them: they must be gone before
  // the connection closes.
  wl::DisplayPtr dpy_;
  Owned<wl_registry> registry_;
  Owned<wl_compositor> compositor_;
  Owned<wl_shm> shm_;
  Owned<zwlr_layer_shell_v1> layers_;
  Owned<xdg_wm_base> wm_;
  Owned<zwlr_screencopy_manager_v1> copier_;
  // The first output announced; the registry listener ignores later ones.
  Owned<wl_output> output_;
};

void StopSaver(const Compositor& c, testsupport::Process& saver) {
  saver.Signal(SIGTERM);
  saver.WaitExit(5000ms);
  testsupport::WaitUntil([&c] { return testsupport::PatternShows(c, 0); }, 5000ms, 20ms);
}

// The tick the output shows now, and when (the middle of the read-back).
struct Seen {
  // -1 when the output could not be grabbed.
  int tick;
  Clock::time_point at;
};
Seen TickNow(const Compositor& c, int w, int h) {
  const auto t0 = Clock::now();
  const auto grab = c.Grab(0);
  const auto t1 = Clock::now();
  const int tick = grab ? testsupport::MatchingTick(testsupport::TilesInFrame(*grab), w, h, 100000) : -1;
  return {tick, t0 + (t1 - t0) / 2};
}

// The figures on compositor `c`, with one output of `w` x `h`.
// `probe_pause`: between two looks at the output while waiting for the
// first frame, so that the looks do not take the machine from the saver.
void MeasureOn(Compositor& c, BenchClient& client, int w, int h, const std::string& title,
               const char* startup_target, std::chrono::milliseconds probe_pause) {
  const pid_t compositor = c.Server().Pid();
  std::vector<Row> rows;

  // From exec until the output shows the tiles: the top row turns black
  // (a tile's border; the pattern is black only at its corner) while the
  // middle of the first tile still shows the desktop.
  std::vector<double> startup;
  for (int run = 0; run < 10; ++run) {
    const auto t0 = Clock::now();
    auto saver = testsupport::StartSaver(c, {"/S"});
    bool shown = false;
    while (!shown && Clock::now() - t0 < 5s) {
      const auto px = client.Pixels({{1, 0}, {w / 16, h / 12}});
      shown = px[0] == 0 && px[1] != 0 && px[1] != 0xFFFFFFFFU;
      if (!shown) std::this_thread::sleep_for(probe_pause);
    }
    if (shown) startup.push_back(Ms(Clock::now() - t0));
    StopSaver(c, *saver);
  }
  rows.push_back({"start-up to first tiled frame", Quantile(startup, .5), Quantile(startup, .99), "ms",
                  startup_target});

  std::vector<double> base_own, base_comp, base_total, own, comp, total, ratio, rate, rss;
  for (int run = 0; run < 3; ++run) {
    const auto c0 = CpuNanos(compositor);
    const double o0 = ThreadCpuMs();
    const int frames = client.RunBaseline(10);
    const double b_own = (ThreadCpuMs() - o0) / frames;
    // A compositor that drew more slowly than the baseline sent may still
    // be drawing what it sent: its work counts until the desktop is back.
    testsupport::WaitUntil([&c] { return testsupport::PatternShows(c, 0); }, 30000ms, 20ms);
    const double b_comp = static_cast<double>(CpuNanos(compositor) - c0) / 1e6 / frames;
    base_own.push_back(b_own);
    base_comp.push_back(b_comp);
    base_total.push_back(b_own + b_comp);

    auto saver = testsupport::StartSaver(c, {"/S"});
    std::this_thread::sleep_for(1500ms);
    const Seen first = TickNow(c, w, h);
    const auto s0 = CpuNanos(saver->Pid());
    const auto k0 = CpuNanos(compositor);
    std::this_thread::sleep_for(10s);
    const auto s1 = CpuNanos(saver->Pid());
    const auto k1 = CpuNanos(compositor);
    const Seen last = TickNow(c, w, h);
    rss.push_back(static_cast<double>(PeakRssKiB(saver->Pid())) / 1024);
    StopSaver(c, *saver);
    if (first.tick < 0 || last.tick <= first.tick) {
      std::fprintf(stderr, "bench: no whole tick seen (%d, %d)\n", first.tick, last.tick);
      continue;
    }
    const int ticks = last.tick - first.tick;
    const double s_own = static_cast<double>(s1 - s0) / 1e6 / ticks;
    const double s_comp = static_cast<double>(k1 - k0) / 1e6 / ticks;
    own.push_back(s_own);
    comp.push_back(s_comp);
    total.push_back(s_own + s_comp);
    ratio.push_back((s_own + s_comp) / (b_own + b_comp));
    rate.push_back(ticks / (Ms(last.at - first.at) / 1000));
  }
  rows.push_back({"baseline: one full-output buffer a frame, its CPU", Quantile(base_own, .5),
                  Quantile(base_own, .99), "ms", ""});
  rows.push_back({"baseline: compositor CPU per frame", Quantile(base_comp, .5), Quantile(base_comp, .99),
                  "ms", ""});
  rows.push_back({"baseline: total per frame", Quantile(base_total, .5), Quantile(base_total, .99), "ms", ""});
  rows.push_back({"saver: our CPU per frame", Quantile(own, .5), Quantile(own, .99), "ms", ""});
  rows.push_back({"saver: compositor CPU per frame", Quantile(comp, .5), Quantile(comp, .99), "ms", ""});
  rows.push_back({"saver: total per frame", Quantile(total, .5), Quantile(total, .99), "ms", ""});
  rows.push_back({"saver total / baseline total", Quantile(ratio, .5), Quantile(ratio, .99), "x", "<= 2.5 x"});
  rows.push_back({"ticks per second (3 runs of 10 s)", Quantile(rate, .5), Quantile(rate, .01), "/s",
                  ">= 58.5 /s (p99 column: slowest run)"});
  rows.push_back({"peak RSS", Quantile(rss, .5), Quantile(rss, .99), "MiB", "<= 24 MiB"});
  Print(rows, title.c_str());
}

std::string Size(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

}  // namespace

void MeasureWayland(int w, int h) {
  // Declared before the client, so that the client disconnects while the compositor still runs. No
  // reader is passed, so the client's constructor throws if screencopy is missing.
  Sway sway({{0, 0, w, h}});
  BenchClient client(sway);
  MeasureOn(sway, client, w, h, "Wayland (headless sway, software rendering), " + Size(w, h), "<= 60 ms", 0ms);
}

void MeasureWaylandSources(int w, int h) {
  Sway sway({{0, 0, w, h}});
  BenchClient client(sway);
  // Each way of reading the screen that sway offers, taken in turn, run
  // after run, so that both meet the same machine.
  const char* const kSources[] = {"ext-image-copy-capture", "wlr screencopy"};
  std::vector<double> startup[2], rss[2];
  bool offered[2] = {true, true};
  const std::string trace = "/tmp/tilebounce-bench-sources.txt";
  for (int run = 0; run < 20; ++run) {
    const int i = run % 2;
    if (!offered[i]) continue;
    const auto t0 = Clock::now();
    auto saver = testsupport::StartSaver(
        sway, {"/S"}, {std::string("TILEBOUNCE_SCREEN_SOURCE=") + kSources[i], "TILEBOUNCE_TRACE=1"}, trace);
    bool shown = false;
    while (!shown && Clock::now() - t0 < 5s) {
      const auto px = client.Pixels({{1, 0}, {w / 16, h / 12}});
      shown = px[0] == 0 && px[1] != 0 && px[1] != 0xFFFFFFFFU;
    }
    const auto at = Clock::now();
    std::this_thread::sleep_for(1s);
    const long peak = PeakRssKiB(saver->Pid());
    StopSaver(sway, *saver);
    // The trace says which source the saver took.
    bool took = false;
    for (const std::string& line : testsupport::ReadLines(trace))
      took = took || line.find(std::string("screen source: ") + kSources[i]) != std::string::npos;
    if (!took) {
      offered[i] = false;
      continue;
    }
    if (shown) startup[i].push_back(Ms(at - t0));
    rss[i].push_back(static_cast<double>(peak) / 1024);
  }
  std::remove(trace.c_str());
  std::vector<Row> rows;
  for (int i = 0; i < 2; ++i) {
    const std::string name = kSources[i];
    if (!offered[i]) {
      rows.push_back({name + ": not offered by this sway", 0, 0, "", ""});
      continue;
    }
    rows.push_back({name + ": start-up to first tiled frame", Quantile(startup[i], .5), Quantile(startup[i], .99),
                    "ms", "(10 runs)"});
    rows.push_back({name + ": peak RSS", Quantile(rss[i], .5), Quantile(rss[i], .99), "MiB", ""});
  }
  Print(rows, ("Wayland screen sources side by side (headless sway), " + Size(w, h)).c_str());
}

void MeasureKWin(int w, int h) {
  wlsupport::KWinOptions options;
  options.outputs = 1;
  options.width = w;
  options.height = h;
  KWin kwin(options);
  // KWin's screenshot interface, a 1 x 1 area at a time, read as the tests
  // read it.
  BenchClient client(kwin, [&kwin](int x, int y) {
    const auto grab = kwin.GrabArea(x, y, 1, 1);
    return grab ? grab->Pixel(0, 0) : 0xFFFFFFFFU;
  });
  MeasureOn(kwin, client, w, h, "KDE Plasma (headless KWin, OpenGL in software), " + Size(w, h), "<= 150 ms", 10ms);
}

void MeasureGnome(int w, int h) {
  wlsupport::GnomeOptions options;
  options.outputs = 1;
  options.width = w;
  options.height = h;
  wlsupport::GnomeShell shell(options);
  // The shell's screenshot interface, a 1 x 1 area at a time.
  BenchClient client(shell, [&shell](int x, int y) {
    const auto grab = shell.GrabArea(x, y, 1, 1);
    return grab ? grab->Pixel(0, 0) : 0xFFFFFFFFU;
  });
  MeasureOn(shell, client, w, h, "GNOME (headless GNOME Shell, software rendering), " + Size(w, h), "<= 300 ms",
            10ms);
}

}  // namespace tb::bench
