#pragma once
// A picture of the screen as another program handed it over (KWin's
// screenshot interface, the desktop portal): rows of 32-bit pixels.
#include <cstdint>
#include <cstring>
#include <vector>

#include "forms/colors.h"

namespace tb::wl {

// Rows of 32-bit pixels, 0xAARRGGBB as a native integer, or with red and
// blue traded.
struct RawPicture {
  std::vector<std::uint8_t> bytes;
  int width = 0, height = 0, stride = 0;
  bool swap_red_blue = false;

  // The pixel at (x, y) as 0xRRGGBB.
  std::uint32_t Rgb(int x, int y) const {
    std::uint32_t p;
    std::memcpy(&p, bytes.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4, 4);
    return (swap_red_blue ? SwapRedBlue(p) : p) & 0xFFFFFFU;
  }
};

}  // namespace tb::wl
