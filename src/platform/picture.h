#pragma once
#include <memory>

namespace tb {

// A toolkit picture: an image with a size in pixels. Each backend keeps its
// pixels where it likes (the X11 backend in a server-side pixmap).
class PictureData {
 public:
  virtual ~PictureData() = default;
  virtual int WidthPx() const = 0;
  virtual int HeightPx() const = 0;
};

using Picture = std::shared_ptr<const PictureData>;

}  // namespace tb
