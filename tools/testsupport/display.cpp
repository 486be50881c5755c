/*
 * Judges a display by the pixels read back from its outputs and starts the saver on it. Both
 * checks begin with Grab, and an output that cannot be read passes neither as covered nor as a
 * full match of the pattern.
 */
#include "display.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tb::testsupport {

void WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

int Compositor::LayoutWidth() const {
  // The right edge counted from the origin, not a sum of widths: outputs 800 wide at 0 and 600
  // wide at 800 give 1400, two mirrored ones at 0 give the wider. No outputs give 0.
  int w = 0;
  for (const auto& o : outputs_) w = std::max(w, o.x + o.w);
  return w;
}

int Compositor::LayoutHeight() const {
  int h = 0;
  for (const auto& o : outputs_) h = std::max(h, o.y + o.h);
  return h;
}

bool CoverShows(const Compositor& c, int index) {
  const auto frame = c.Grab(index);
  if (!frame) return false;
  for (int x = 0; x < frame->Width(); ++x)
    if (frame->Pixel(x, 0) != 0) return false;
  return true;
}

int PatternMismatches(const Compositor& c, int index) {
  const auto frame = c.Grab(index);
  const OutputSpec& o = c.Outputs()[static_cast<std::size_t>(index)];
  const int s = o.scale, w = o.w * s, h = o.h * s;
  // A failed grab or a wrong size counts as every pixel wrong, and keeps the loop below inside the
  // frame.
  if (!frame || frame->Width() != w || frame->Height() != h) return w * h;
  int bad = 0;
  // At scale 2, an output at x 100 has its pixel 3 compared with the pattern's 203.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (frame->Pixel(x, y) != testsupport::PatternColor(o.x * s + x, o.y * s + y)) ++bad;
  return bad;
}

bool PatternShows(const Compositor& c, int index) { return PatternMismatches(c, index) <= kCursorArea; }

std::vector<std::string> Compositor::SaverCommand() const { return {TILEBOUNCE_BIN}; }

std::unique_ptr<Process> StartSaver(const Compositor& c, const std::vector<std::string>& args,
                                    const std::vector<std::string>& extra_env,
                                    const std::string& stderr_path) {
  std::vector<std::string> argv = c.SaverCommand();
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = c.ClientEnv();
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  return std::make_unique<Process>(argv, env, /*quiet=*/false, stderr_path);
}

}  // namespace tb::testsupport
