#pragma once
// A display under test, whatever serves it (an X server's screen cut into
// outputs, a compositor's outputs): its outputs (each showing the test
// pattern of its part of the layout), the environment that puts a client
// on it, its outputs read back, and the saver started on it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pictures.h"
#include "processes.h"

namespace tb::testsupport {

using testsupport::Capture;
using testsupport::Ms;
using testsupport::Process;
using namespace std::chrono_literals;

// An output of the layout: where it lies in it and its size, in logical
// pixels, and its scale (its pictures have scale x as many pixels a side).
struct OutputSpec {
  int x, y, w, h;
  int scale = 1;
  // As swaymsg names it: "normal", "90", "flipped-270", ... The output's
  // mode is turned so that w x h is what the user sees.
  std::string transform = "normal";
};

class Compositor {
 public:
  virtual ~Compositor() = default;
  const std::vector<OutputSpec>& Outputs() const { return outputs_; }
  int LayoutWidth() const;
  int LayoutHeight() const;
  // The environment that puts a client on this compositor (and off X11).
  virtual std::vector<std::string> ClientEnv() const = 0;
  // The socket's full path.
  virtual std::string Socket() const = 0;
  // Output `index` as it shows now, in its own pixels; nullopt if it
  // could not be read.
  virtual std::optional<Capture> Grab(int index) const = 0;
  virtual Process& Server() = 0;
  // How the saver is started here: its binary, after what runs it as the
  // session's user where that is not the test's.
  virtual std::vector<std::string> SaverCommand() const;

 protected:
  explicit Compositor(std::vector<OutputSpec> outputs) : outputs_(std::move(outputs)) {}
  std::vector<OutputSpec> outputs_;
};

using testsupport::MakeTempDir;
void WriteFile(const std::string& path, const std::string& text);

// True when the pattern no longer shows on output `index`: its top row
// is all black (a cover, or the tiles' borders at their first places).
bool CoverShows(const Compositor& c, int index);
// The pixels of output `index` that do not show the test pattern. The
// pattern counts the output's own pixels from the layout's origin (at
// scale 2, twice the logical position).
int PatternMismatches(const Compositor& c, int index);
// The most pixels a cursor covers. A headless compositor may draw the
// cursor into the output's picture, so screen copies show it.
constexpr int kCursorArea = 32 * 32;
// True when output `index` shows the test pattern, but for a cursor.
bool PatternShows(const Compositor& c, int index);

// The saver, started on `c` with `args`; what it writes on standard error
// goes to `stderr_path` when one is given.
std::unique_ptr<Process> StartSaver(const Compositor& c, const std::vector<std::string>& args,
                                    const std::vector<std::string>& extra_env = {},
                                    const std::string& stderr_path = "");

}  // namespace tb::testsupport
