#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "forms/colors.h"
#include "forms/picture.h"
#include "forms/win_api.h"

namespace tb {

class Form;
class PictureBox;
struct PictureBoxSettings;

// What the picture boxes need of the toolkit that shows them (the toolkit
// is one): word of each box made, changed and gone, new pictures, the
// twips' size, and (for a control array) new boxes.
class BoxHost {
 public:
  virtual void BoxAdded(PictureBox& box) = 0;
  virtual void BoxChanged() = 0;
  virtual void BoxGone(PictureBox& box) = 0;
  virtual std::shared_ptr<PictureData> NewImage(int w, int h) = 0;
  virtual float TwipsPerPixel() const = 0;
  virtual std::unique_ptr<PictureBox> CreatePictureBox(Form& parent, const PictureBoxSettings& settings) = 0;

 protected:
  ~BoxHost() = default;
};

// The settings of a picture box; positions and sizes in twips.
struct PictureBoxSettings {
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
  bool visible = true;
  bool enabled = true;
  bool auto_redraw = false;  // persistent image
  int border_style = 0;      // 0 none, 1 fixed single
  Color back_color = kWindowColor;
  Color fore_color = kWindowTextColor;
};

// A picture box on the form, the same on every window system: its
// properties exactly as set (reading left or top gives back the value last
// written) and its persistent image, a picture of the backend's with the
// box's outer size. Boxes are not windows: the backend shows the visible
// ones over the form, later boxes over earlier ones, and pointer and key
// input over a box is the form's. Made by Toolkit::CreatePictureBox.
class PictureBox {
 public:
  PictureBox(BoxHost& toolkit, const PictureBoxSettings& settings);
  ~PictureBox();
  PictureBox(const PictureBox&) = delete;
  PictureBox& operator=(const PictureBox&) = delete;

  const PictureBoxSettings& Settings() const { return s_; }

  float Left() const { return s_.left; }
  float Top() const { return s_.top; }
  float Width() const { return s_.width; }
  float Height() const { return s_.height; }
  bool Visible() const { return s_.visible; }
  int BorderStyle() const { return s_.border_style; }
  bool AutoRedraw() const { return s_.auto_redraw; }
  const Picture& GetPicture() const { return picture_; }

  void SetLeft(float v) { s_.left = v; Shown(); }
  void SetTop(float v) { s_.top = v; Shown(); }
  void SetWidth(float v) { s_.width = v; Shown(); }
  void SetHeight(float v) { s_.height = v; Shown(); }
  // Both coordinates change in one operation; the size stays.
  void Move(float left, float top) {
    s_.left = left;
    s_.top = top;
    Shown();
  }
  void SetVisible(bool v) {
    s_.visible = v;
    Changed();
  }
  void SetBorderStyle(int v) { s_.border_style = v; }
  void SetAutoRedraw(bool v) { s_.auto_redraw = v; }
  void SetPicture(Picture p) { picture_ = std::move(p); }

  // Paints part of `pic` into this box's persistent image. All eight measures
  // are twips; the source ones are counted on the picture at the screen's
  // twips per pixel. The destination (0, 0) is the top-left corner of the
  // drawing area, inside the border; what falls outside it is clipped.
  void PaintPicture(const Picture& pic, float x1, float y1, float width1, float height1,
                    float x2, float y2, float width2, float height2, DWORD opcode);

  // --- For the backends ---------------------------------------------------
  // The persistent image, made on first use with the box's size (at least
  // a pixel a side): its background colour, with the single-line border
  // drawn round the edge in the foreground colour.
  PictureData& Image();
  // Where the box shows on the form, in pixels; empty while hidden.
  PxRect Place();
  // Changes each time the image's pixels change.
  std::uint64_t ContentSerial() const { return content_; }

 private:
  // Something that shows changed: where or how large the box shows,
  // whether it shows, or (through Shown) its pixels.
  void Changed();
  // A change to the box, which the screen shows only while the box does.
  void Shown() {
    if (s_.visible) Changed();
  }

  BoxHost& tk_;
  PictureBoxSettings s_;
  Picture picture_;
  std::shared_ptr<PictureData> image_;
  std::uint64_t content_ = 0;
};

// A control array of picture boxes: elements addressed by index, new ones
// created from a designed template element.
class ControlArray {
 public:
  ControlArray(BoxHost& toolkit, Form& parent, int template_index, const PictureBoxSettings& design);
  PictureBox& operator[](int index) { return *elements_.at(static_cast<std::size_t>(index)); }
  // Creates element `index` with the template's settings (border, size,
  // persistent image), invisible and disabled.
  void Load(int index);

 private:
  BoxHost& toolkit_;
  Form& parent_;
  int template_index_;
  std::vector<std::unique_ptr<PictureBox>> elements_;
};

}  // namespace tb
