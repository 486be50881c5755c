// The form, its picture boxes and their pictures, on Windows.
#include <algorithm>

#include "platform/clip.h"
#include "platform/win32/win32_toolkit.h"

namespace tb::win32 {

namespace {

void Fill(HDC dc, const RECT& r, Color c) {
  BrushHandle brush(CreateSolidBrush(ToColorRef(c)));
  FillRect(dc, &r, brush.get());
}

}  // namespace

// The pixels live in our own memory (a DIB section), where drawing and
// copying them costs no trip to the display.
Win32Picture::Win32Picture(int w, int h, Color fill) : w_(std::max(1, w)), h_(std::max(1, h)) {
  RequireImageSize(w_, h_);
  WindowDc screen(nullptr);
  dc_.reset(CreateCompatibleDC(screen.get()));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w_;
  info.bmiHeader.biHeight = -h_;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_.reset(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  old_bitmap_ = SelectObject(dc_.get(), bitmap_.get());
  Fill(dc_.get(), RECT{0, 0, w_, h_}, fill);
}

Win32Picture::~Win32Picture() { SelectObject(dc_.get(), old_bitmap_); }

Win32Form::Win32Form(Win32Toolkit& tk, const FormSettings& s) : Form(s), tk_(tk) {
  const RECT v = tk.VirtualScreen();
  // A maximized borderless form covers every monitor; with no task-bar
  // button (a tool window).
  const DWORD ex_style = s.show_in_taskbar ? 0 : WS_EX_TOOLWINDOW;
  const DWORD style = WS_CLIPCHILDREN | (s.bordered ? WS_OVERLAPPEDWINDOW : WS_POPUP);
  std::wstring caption(s.caption.begin(), s.caption.end());
  window_.reset(CreateWindowExW(ex_style, Win32Toolkit::FormClass(), caption.c_str(), style, v.left,
                                v.top, v.right - v.left, v.bottom - v.top, nullptr, nullptr,
                                tk.Instance(), nullptr));
}

const Win32Picture& Win32Form::EnsureImage() {
  if (!image_) {
    const RECT v = tk_.VirtualScreen();
    image_ = std::make_shared<Win32Picture>(v.right - v.left, v.bottom - v.top, Settings().back_color);
  }
  return *image_;
}

const Win32Picture& Win32Form::Back(bool& made) {
  const RECT v = tk_.VirtualScreen();
  made = !back_ || back_->WidthPx() != v.right - v.left || back_->HeightPx() != v.bottom - v.top;
  if (made) back_ = std::make_unique<Win32Picture>(v.right - v.left, v.bottom - v.top, Settings().back_color);
  return *back_;
}

Picture Win32Form::Image() {
  EnsureImage();
  return image_;
}

void Win32Form::Cls() {
  image_.reset();
  tk_.FormImageChanged();
}

// Paint messages show the last frame drawn, from the back buffer.
void Win32Form::Paint(HDC dc, const RECT& area) {
  if (back_)
    ::BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, back_->Dc(),
             area.left, area.top, SRCCOPY);
  else
    Fill(dc, area, Settings().back_color);
}

Win32PictureBox::Win32PictureBox(Win32Toolkit& tk, const PictureBoxSettings& s)
    : PictureBox(s), tk_(tk) {
  tk_.BoxAdded(*this);
}

Win32PictureBox::~Win32PictureBox() { tk_.BoxGone(*this); }

void Win32PictureBox::Changed() { tk_.SceneChanged(); }

PxRect Win32PictureBox::Place() {
  if (!Visible()) return {};
  const Win32Picture& image = EnsureImage();
  return {tk_.ToPixels(Left()), tk_.ToPixels(Top()), image.WidthPx(), image.HeightPx()};
}

// The persistent image has the box's outer size: its background colour,
// with the single-line border drawn round the edge in the foreground colour.
const Win32Picture& Win32PictureBox::EnsureImage() {
  if (!image_) {
    image_ = std::make_unique<Win32Picture>(tk_.ToPixels(Width()), tk_.ToPixels(Height()),
                                            Settings().back_color);
    if (BorderStyle() == 1) {
      BrushHandle brush(CreateSolidBrush(ToColorRef(Settings().fore_color)));
      const RECT r{0, 0, image_->WidthPx(), image_->HeightPx()};
      FrameRect(image_->Dc(), &r, brush.get());
    }
  }
  return *image_;
}

// Copies the source rectangle into the drawing area inside the border, one
// to one (the saver never scales); what falls outside is clipped.
void Win32PictureBox::PaintPicture(const Picture& pic, float x1, float y1, float width1,
                                   float height1, float x2, float y2, float width2, float height2,
                                   DWORD opcode) {
  const auto* src = dynamic_cast<const Win32Picture*>(pic.get());
  if (src == nullptr) return;
  const Win32Picture& image = EnsureImage();
  const auto c = PaintCopy(x1, y1, width1, height1, x2, y2, width2, height2, image.WidthPx(), image.HeightPx(),
                           BorderStyle() == 1, src->WidthPx(), src->HeightPx(), tk_.TwipsPerPixel());
  if (!c) return;
  ::BitBlt(image.Dc(), c->dx, c->dy, c->w, c->h, src->Dc(), c->sx, c->sy, opcode);
  Shown();
}

}  // namespace tb::win32
