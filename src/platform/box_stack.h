#pragma once
#include <vector>

#include "platform/box_list.h"
#include "platform/scene.h"

namespace tb {

// The picture boxes that a backend draws into its form itself, and the
// planner of the form's frames. `Box` has `PxRect Place()`: where it
// shows, empty while hidden.
template <typename Box>
class BoxStack : public BoxList<Box> {
 public:
  void Remove(Box& box) {
    BoxList<Box>::Remove(box);
    Redraw();
  }
  // What shows where no box lies changed: the next frame is drawn whole.
  void Redraw() {
    scene_.Forget();
    this->Changed();
  }
  // The frame that shows the boxes as they stand now, in a form of `bounds`.
  FramePlan Next(const PxRect& bounds) {
    this->Drawn();
    layers_.clear();
    for (std::size_t i = 0; i < this->size(); ++i) layers_.push_back((*this)[i].Place());
    return scene_.Next(layers_, bounds);
  }
  const Scene& Planner() const { return scene_; }

 private:
  std::vector<PxRect> layers_;
  Scene scene_;
};

}  // namespace tb
