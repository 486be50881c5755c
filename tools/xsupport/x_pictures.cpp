/*
 * Copies a rectangle of an X window into a Capture of 0xRRGGBB values, row by row; the result owns
 * its pixels and outlives the XImage.
 */
#include "x_pictures.h"

#include <X11/Xutil.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace tb::xsupport {

using namespace tb::testsupport;

namespace {
// XDestroyImage is a macro, so it cannot be passed as a deleter itself; it frees the pixel data
// with the structure.
struct ImageFree {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
}  // namespace

Capture ReadWindow(Display* d, Window w, int x, int y, int width, int height) {
  const std::unique_ptr<XImage, ImageFree> image(
      XGetImage(d, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap));
  if (!image) throw std::runtime_error("XGetImage failed");
  std::vector<unsigned> pixels(static_cast<std::size_t>(width) * height);
  // 32 bits a pixel in this machine's byte order (as Xvfb serves a depth
  // of 24): the words as they are; else pixel by pixel.
  const bool words = image->bits_per_pixel == 32 &&
                     image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
  for (int row = 0; row < height; ++row) {
    // Rows are stepped by bytes_per_line, which may include padding beyond the pixels.
    const char* line = image->data + static_cast<std::ptrdiff_t>(row) * image->bytes_per_line;
    for (int col = 0; col < width; ++col) {
      unsigned p;
      if (words) {
        std::uint32_t word;
        // memcpy reads the word without assuming that the char data is aligned for it.
        std::memcpy(&word, line + static_cast<std::ptrdiff_t>(col) * 4, 4);
        p = word;
      } else {
        p = static_cast<unsigned>(XGetPixel(image.get(), col, row));
      }
      // The top byte is no part of the colour: 0xFF123456 becomes 0x123456.
      pixels[static_cast<std::size_t>(row) * width + col] = p & 0xFFFFFF;
    }
  }
  return Capture(width, height, std::move(pixels));
}

}  // namespace tb::xsupport
