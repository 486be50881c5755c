// The form's window and the pictures, on Windows.
#include <algorithm>

#include "platform/win32/win32_toolkit.h"

namespace tb::win32 {

// The pixels live in our own memory (a DIB section), where drawing and
// copying them costs no trip to the display.
Win32Picture::Win32Picture(int w, int h) : w_(std::max(1, w)), h_(std::max(1, h)) {
  // Both sides were raised to at least 1 above, so a request for 0 x 0 still gets a 1 x 1 bitmap.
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
  // The bitmap that came with the DC is kept because the destructor must select it back: GDI does
  // not delete a bitmap that is still selected into a DC.
  old_bitmap_ = SelectObject(dc_.get(), bitmap_.get());
}

Win32Picture::~Win32Picture() { SelectObject(dc_.get(), old_bitmap_); }

void Win32Picture::Fill(const PxRect& r, Color c) {
  BrushHandle brush(CreateSolidBrush(ToColorRef(c)));
  // A RECT's right and bottom edges are exclusive: x = 10 with w = 5 gives 10 to 15 and fills
  // columns 10 to 14.
  const RECT area{r.x, r.y, r.x + r.w, r.y + r.h};
  FillRect(dc_.get(), &area, brush.get());
}

void Win32Picture::CopyFrom(const PictureData& src, const PixelCopy& c) {
  const auto* from = dynamic_cast<const Win32Picture*>(&src);
  if (from == nullptr) return;
  ::BitBlt(dc_.get(), c.dx, c.dy, c.w, c.h, from->Dc(), c.sx, c.sy, SRCCOPY);
}

std::shared_ptr<PictureData> Win32Toolkit::NewImage(int w, int h) { return std::make_shared<Win32Picture>(w, h); }

// A maximized borderless form covers every monitor; with no task-bar
// button (a tool window).
HWND Win32Toolkit::OpenForm(const Form& form) {
  const FormSettings& s = form.Settings();
  const RECT v = VirtualScreen();
  const DWORD ex_style = s.show_in_taskbar ? 0 : WS_EX_TOOLWINDOW;
  const DWORD style = WS_CLIPCHILDREN | (s.bordered ? WS_OVERLAPPEDWINDOW : WS_POPUP);
  std::wstring caption(s.caption.begin(), s.caption.end());
  window_.reset(CreateWindowExW(ex_style, FormClass(), caption.c_str(), style, v.left, v.top, v.right - v.left,
                                v.bottom - v.top, nullptr, nullptr, instance_, nullptr));
  // Messages sent while CreateWindowExW runs come before this, so they find zero in the user data.
  SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return window_.get();
}

const Win32Picture& Win32Toolkit::Back(bool& made) {
  const PxRect screen = ScreenPixels();
  // A new buffer holds only the back colour, so `made` tells DrawFrame to make the scene forget
  // what it drew before and plan from nothing. This happens on the first frame and whenever the
  // screen's size changes.
  made = !back_ || back_->WidthPx() != screen.w || back_->HeightPx() != screen.h;
  if (made) {
    back_ = std::make_unique<Win32Picture>(screen.w, screen.h);
    back_->Fill(screen, MainForm()->Settings().back_color);
  }
  return *back_;
}

void Win32Toolkit::Paint(HDC dc, const RECT& area) {
  const int w = area.right - area.left, h = area.bottom - area.top;
  // Once a frame has been composed, repainting copies the same coordinates from the back buffer
  // without composing again; before that, the area gets the form's plain colour.
  if (back_) {
    ::BitBlt(dc, area.left, area.top, w, h, back_->Dc(), area.left, area.top, SRCCOPY);
  } else if (const Form* form = MainForm()) {
    BrushHandle brush(CreateSolidBrush(ToColorRef(form->Settings().back_color)));
    FillRect(dc, &area, brush.get());
  }
}

}  // namespace tb::win32
