#include "platform/pointer_path.h"

#include <algorithm>

namespace tb {

std::vector<PointerPoint> PointerPath::Moves(const PointerPoint& now,
                                             std::span<const PointerPoint> history) {
  std::vector<PointerPoint> out;
  if (!armed_at_ || Before(now.time, *armed_at_)) return out;
  if (last_) {
    // history[0] is this move; older ones follow, back to the last one
    // handed on (the same time and place) or to the guard's end.
    for (std::size_t i = 1; i < history.size(); ++i) {
      const PointerPoint& p = history[i];
      if (Before(p.time, last_->time) || Before(p.time, *armed_at_)) break;
      if (p.time == last_->time && p.x == last_->x && p.y == last_->y) break;
      out.push_back(p);
    }
    std::reverse(out.begin(), out.end());
  }
  out.push_back(now);
  last_ = now;
  return out;
}

}  // namespace tb
