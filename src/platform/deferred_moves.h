#pragma once
#include <algorithm>
#include <vector>

namespace tb {

// Picture boxes moved while drawing is locked: each is noted once, and all
// are placed together at the unlock, so that the screen shows every move
// of a tick at once. `Box` has a bool member `deferred`.
template <typename Box>
class DeferredMoves {
 public:
  void Add(Box& box) {
    if (box.deferred) return;
    box.deferred = true;
    boxes_.push_back(&box);
  }
  void Remove(Box& box) {
    if (box.deferred) std::erase(boxes_, &box);
  }
  bool Empty() const { return boxes_.empty(); }
  std::size_t Size() const { return boxes_.size(); }
  // Calls `place` for each noted box, in the order they were moved.
  template <typename Place>
  void PlaceAll(Place&& place) {
    for (Box* box : boxes_) {
      box->deferred = false;
      place(*box);
    }
    boxes_.clear();
  }

 private:
  std::vector<Box*> boxes_;
};

}  // namespace tb
