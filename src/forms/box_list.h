#pragma once
#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace tb {

// The picture boxes of the form, bottom to top (in the order they were
// made), and whether a frame is due: something that shows changed since
// the last one.
template <typename Box>
class BoxList {
 public:
  void Add(Box& box) { boxes_.push_back(&box); }
  // Takes `box` out; the layer it had, if it was in.
  std::optional<std::size_t> Remove(Box& box) {
    const auto at = std::find(boxes_.begin(), boxes_.end(), &box);
    if (at == boxes_.end()) return std::nullopt;
    const auto layer = static_cast<std::size_t>(at - boxes_.begin());
    boxes_.erase(at);
    due_ = true;
    return layer;
  }
  Box& operator[](std::size_t layer) const { return *boxes_[layer]; }
  std::size_t size() const { return boxes_.size(); }

  // Something that shows changed: a frame is due.
  void Changed() { due_ = true; }
  bool Due() const { return due_; }
  // The frame is being drawn.
  void Drawn() { due_ = false; }

 private:
  std::vector<Box*> boxes_;
  bool due_ = false;
};

}  // namespace tb
