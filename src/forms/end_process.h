#pragma once

namespace tb {

// Thrown to end the process at once. It unwinds every handler on the
// stack so that the window and the X resources are released on the way
// out; only the toolkit's own loop catches it.
struct EndProcess {
  int status = 0;
};

}  // namespace tb
