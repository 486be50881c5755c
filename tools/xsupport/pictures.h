#pragma once
// The tests' pictures: a pattern whose every pixel tells where it lies,
// PPM files, and read-backs of the screen.
#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tb::xtest {

// The colour the test pattern gives the pixel at (x, y), as 0xRRGGBB:
// unique for every position up to 4096 x 4096, so a read-back pixel tells
// where on the screen it came from.
unsigned PatternColor(int x, int y);
// Decodes a pattern colour back to its position.
void PatternPosition(unsigned color, int& x, int& y);

// Writes a binary PPM file whose pixel at (x, y) is `color(x, y)` (0xRRGGBB).
bool WritePpm(const std::string& path, int w, int h, const std::function<unsigned(int, int)>& color);

// A read-back of part of the screen: from the X server, or pixels read
// elsewhere (0xRRGGBB, row by row).
class Capture {
 public:
  Capture(Display* d, Window w, int x, int y, int width, int height);
  Capture(int width, int height, std::vector<unsigned> pixels);
  Capture(Capture&& o) noexcept;
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  unsigned Pixel(int x, int y) const;  // 0xRRGGBB
  // True when `o` shows the same pixels.
  bool SameAs(const Capture& o) const;
  int Width() const { return w_; }
  int Height() const { return h_; }

 private:
  XImage* image_ = nullptr;
  std::vector<unsigned> pixels_;  // when there is no image
  int w_, h_;
};

// Reads a binary PPM file (as grim writes one).
std::optional<Capture> ReadPpm(const std::string& path);

}  // namespace tb::xtest
