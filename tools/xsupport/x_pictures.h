#pragma once
// Pictures read back from the X server.
#include <X11/Xlib.h>

#include "pictures.h"

namespace tb::xsupport {

// The part of window `w` at (x, y), `width` x `height`, as it shows now.
testsupport::Capture ReadWindow(Display* d, Window w, int x, int y, int width, int height);

}  // namespace tb::xsupport
