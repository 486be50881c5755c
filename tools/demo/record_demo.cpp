// Records the saver at work on a private Xvfb: paints a made-up desktop,
// saves it, starts "tilebounce /S", saves frames while the tiles move, ends
// the saver with a key press and checks that it ended cleanly. The frames
// are PPM files in the output folder, for a tool to join into an animation.
//
//   record_demo OUTDIR [SECONDS]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "desktop_picture.h"
#include "xvfb_support.h"

int main(int argc, char** argv) {
  using namespace tb::testsupport;
  using namespace tb::xsupport;
  if (argc < 2) {
    std::fprintf(stderr, "usage: record_demo OUTDIR [SECONDS]\n");
    return 2;
  }
  const std::string out = argv[1];
  const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
  constexpr int kW = 640, kH = 400;
  constexpr auto kFrameEvery = 66ms;  // 15 frames a second

  Xvfb x(kW, kH);
  PaintRoot(x.Dpy(), [](int px, int py) { return tb::demo::DesktopColor(px, py, kW, kH); });
  if (!SaveScreen(x.Dpy(), out + "/desktop.ppm")) {
    std::fprintf(stderr, "record_demo: cannot write to %s\n", out.c_str());
    return 1;
  }
  auto saver = StartSaver(x, {"/S"});
  if (!WaitUntil([&] { return !SaverWindows(x.Dpy()).empty(); }, 5000ms)) {
    std::fprintf(stderr, "record_demo: the saver did not show\n");
    return 1;
  }
  const int frames = static_cast<int>(seconds * 1000 / kFrameEvery.count());
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame%04d.ppm", i);
    SaveScreen(x.Dpy(), out + name);
    next += kFrameEvery;
    std::this_thread::sleep_until(next);
  }
  // Past its first second the saver ends on a key press.
  PressKey(x.Dpy(), "space");
  const auto status = saver->WaitExit(2000ms);
  if (!status || *status != 0) {
    std::fprintf(stderr, "record_demo: the saver did not end cleanly on a key press\n");
    return 1;
  }
  std::printf("%d frames\n", frames);
  return 0;
}
