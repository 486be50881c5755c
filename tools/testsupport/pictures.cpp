// The tests' pictures: the pattern that tells a pixel's place, PPM files.
#include "pictures.h"

#include <cstdio>
#include <utility>

namespace tb::testsupport {

// Red and green hold the low 8 bits of x and y, and blue holds the high 4 bits of x above those of
// y. (300, 5) is (0x12C, 0x005) and gives 0x2C0510. From 4096 on, the high bits spill into a
// neighbouring field.
unsigned PatternColor(int x, int y) {
  const auto ux = static_cast<unsigned>(x), uy = static_cast<unsigned>(y);
  return ((ux & 0xFF) << 16) | ((uy & 0xFF) << 8) | ((ux >> 8) << 4) | (uy >> 8);
}

// Puts each low byte back under its high nibble: 0x2C0510 gives x = 0x2C | 0x100 = 300 and y = 5.
void PatternPosition(unsigned color, int& x, int& y) {
  x = static_cast<int>(((color >> 16) & 0xFF) | (((color >> 4) & 0xF) << 8));
  y = static_cast<int>(((color >> 8) & 0xFF) | ((color & 0xF) << 8));
}

bool WritePpm(const std::string& path, int w, int h, const std::function<unsigned(int, int)>& color) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
  bool ok = true;
  for (int y = 0; y < h && ok; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned p = color(x, y);
      row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(p >> 16);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(p >> 8);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(p);
    }
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  // fclose comes first so that the file is closed even after a short row, and its result counts
  // because buffered bytes may fail to reach the file only then.
  return std::fclose(f) == 0 && ok;
}

// A binary PPM with a maximum of 255, as grim writes it: the header's
// three numbers, one blank, then the pixels.
std::optional<Capture> ReadPpm(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  int w = 0, h = 0, max = 0;
  std::optional<Capture> out;
  // fscanf stops right after the maximum, so fgetc must take the one blank before the pixels, or
  // every byte would be shifted by one.
  if (std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && max == 255 && w > 0 && h > 0 &&
      std::fgetc(f) != EOF) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(w) * h * 3);
    // A file with too few pixel bytes gives nullopt; bytes beyond w * h * 3 are not looked at.
    if (std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size()) {
      std::vector<unsigned> pixels(static_cast<std::size_t>(w) * h);
      for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (unsigned{bytes[i * 3]} << 16) | (unsigned{bytes[i * 3 + 1]} << 8) | bytes[i * 3 + 2];
      out.emplace(w, h, std::move(pixels));
    }
  }
  std::fclose(f);
  return out;
}

}  // namespace tb::testsupport
