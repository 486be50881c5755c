#pragma once
#include <algorithm>
#include <vector>

#include "platform/scene.h"

namespace tb {

// The picture boxes that a backend draws into its form itself, bottom to
// top (in the order they were made), and the planner of the form's frames.
// `Box` has `PxRect Place()`: where it shows, empty while hidden.
template <typename Box>
class BoxStack {
 public:
  void Add(Box& box) { boxes_.push_back(&box); }
  void Remove(Box& box) {
    std::erase(boxes_, &box);
    Redraw();
  }
  Box& operator[](int layer) const { return *boxes_[static_cast<std::size_t>(layer)]; }

  // Something that shows changed: a frame is due.
  void Changed() { due_ = true; }
  // What shows where no box lies changed: the next frame is drawn whole.
  void Redraw() {
    scene_.Forget();
    due_ = true;
  }
  bool Due() const { return due_; }
  // The frame that shows the boxes as they stand now, in a form of `bounds`.
  FramePlan Next(const PxRect& bounds) {
    due_ = false;
    layers_.clear();
    for (Box* box : boxes_) layers_.push_back(box->Place());
    return scene_.Next(layers_, bounds);
  }
  const Scene& Planner() const { return scene_; }

 private:
  std::vector<Box*> boxes_;
  std::vector<PxRect> layers_;
  Scene scene_;
  bool due_ = false;
};

}  // namespace tb
