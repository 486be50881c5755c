#pragma once
// The tests' pictures, whatever display they come from: pixels alone, a
// pattern whose every pixel tells where it lies, and PPM files.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tb::testsupport {

// The colour the test pattern gives the pixel at (x, y), as 0xRRGGBB:
// unique for every position up to 4096 x 4096, so a read-back pixel tells
// where on the screen it came from.
unsigned PatternColor(int x, int y);
// Decodes a pattern colour back to its position.
void PatternPosition(unsigned color, int& x, int& y);

// Writes a binary PPM file whose pixel at (x, y) is `color(x, y)` (0xRRGGBB).
bool WritePpm(const std::string& path, int w, int h, const std::function<unsigned(int, int)>& color);

// A read-back of part of a screen: its pixels (0xRRGGBB, row by row).
class Capture {
 public:
  Capture(int width, int height, std::vector<unsigned> pixels)
      : pixels_(std::move(pixels)), w_(width), h_(height) {}
  unsigned Pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * w_ + x]; }
  // True when `o` shows the same pixels.
  bool SameAs(const Capture& o) const { return w_ == o.w_ && h_ == o.h_ && pixels_ == o.pixels_; }
  int Width() const { return w_; }
  int Height() const { return h_; }

 private:
  std::vector<unsigned> pixels_;
  int w_, h_;
};

// Reads a binary PPM file (as grim writes one).
std::optional<Capture> ReadPpm(const std::string& path);

}  // namespace tb::testsupport
