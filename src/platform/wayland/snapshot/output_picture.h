#pragma once
// An output's picture, however it was got (wlr screencopy, KWin's
// screenshot interface), and how it is put into one of our images.
#include <cstdint>
#include <functional>

#include "forms/scene.h"
#include "platform/wayland/output_transform.h"
#include "platform/wayland/wl_resources.h"

namespace tb::wl {

struct OutputPicture {
  PxRect at;  // the output, in the form's coordinates
  Transform transform = Transform::Normal;  // how the picture is turned to be seen
  bool y_invert = false;                    // its rows come bottom first
  bool swap_red_blue = false;               // its pixels are 0xAABBGGRR
  const void* pixels = nullptr;             // the first row
  int width = 0, height = 0, stride = 0;    // in pixels, pixels, bytes
};

// True for the shm formats whose pixels have red and blue traded.
inline bool SwapsRedBlue(std::uint32_t shm_format) {
  return shm_format == WL_SHM_FORMAT_XBGR8888 || shm_format == WL_SHM_FORMAT_ABGR8888;
}

// Puts the part of `pic` inside `want` (the part of the screen being
// copied, in the form's coordinates) into the logical rectangle `r` of
// `dst`, whose pixels are `density` a logical pixel a side. A picture of
// another size than the output at that density is resampled.
void PlacePicture(const OutputPicture& pic, ShmImage& dst, PxRect want, PxRect r, int density);

// Waits for the compositor's answer to every copy asked (`answered`), at
// most five seconds; false, with one line, where none came in that time.
bool AwaitCopies(wl_display* dpy, const std::function<bool()>& answered);

}  // namespace tb::wl
