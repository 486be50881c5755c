#include "forms/pointer_path.h"

#include <algorithm>

namespace tb {

std::vector<PointerPoint> PointerPath::Moves(const PointerPoint& now, std::span<const PointerPoint> history) {
  if (history.empty()) {
    if (last_ && last_->x == now.x && last_->y == now.y) return {};
    last_ = now;
    return {now};
  }
  // history[0] is this move, with the time the pointer got there; older
  // entries follow, back to the last one handed on. With none handed on
  // yet, the path starts here: the older entries are the system's, of
  // any thread and any time (the first second's among them), and this
  // place is the only one the form has seen.
  if (!last_) {
    last_ = history[0];
    return {history[0]};
  }
  std::size_t n = 0;
  while (n < history.size() && history[n] != last_) ++n;
  std::vector<PointerPoint> out(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(n));
  std::reverse(out.begin(), out.end());
  last_ = history[0];
  return out;
}

}  // namespace tb
