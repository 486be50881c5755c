#pragma once
#include <X11/Xlib.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/box_stack.h"
#include "platform/emulated_calls.h"
#include "platform/input_check.h"
#include "platform/toolkit.h"
#include "platform/twips.h"
#include "platform/x11/x11_errors.h"
#include "platform/x11/x_resources.h"

namespace tb::x11 {

class X11Toolkit;

// The window that `text` (a screen-saver daemon's $XSCREENSAVER_WINDOW)
// names, if it is a window id and the window exists; else None.
Window HostWindow(Display* d, const char* text);

// A picture kept in the X server as a pixmap of the root's depth.
class X11Picture : public PictureData {
 public:
  X11Picture(PixmapRes pixmap, int w, int h) : pixmap_(std::move(pixmap)), w_(w), h_(h) {}
  Pixmap Id() const { return pixmap_.get(); }
  int WidthPx() const override { return w_; }
  int HeightPx() const override { return h_; }

 private:
  PixmapRes pixmap_;
  int w_, h_;
};

// The startup form: an override-redirect window that covers the root (or,
// under a host, the host's window). The toolkit draws into it: its
// persistent image (black once cleared) where no picture box lies, and the
// shown boxes over that.
class X11Form : public Form {
 public:
  X11Form(X11Toolkit& tk, const FormSettings& settings);
  HWND hwnd() const override { return id_; }
  HDC hDC() override;
  Picture Image() override;
  // The image becomes blank: the form shows its background colour, and a
  // later drawing starts on a fresh image. A snapshot that a picture box
  // took from the image keeps its own pixels.
  void Cls() override;

  Window Id() const { return id_; }
  // The persistent image, created blank on first use. `will_cover_all`:
  // the caller is about to draw over all of it, so it need not be cleared.
  const X11Picture& EnsureImage(bool will_cover_all = false);
  bool HasImage() const { return image_ != nullptr; }

 private:
  X11Toolkit& tk_;
  WindowRes owned_;  // none under a host
  Window id_ = None;
  std::shared_ptr<X11Picture> image_;
};

// A picture box: a persistent image with the box's outer size, and a
// place. Boxes are not windows: the toolkit draws the shown ones straight
// into the form, later boxes over earlier ones, so that pointer and key
// input over a box is the form's.
class X11PictureBox : public PictureBox {
 public:
  X11PictureBox(X11Toolkit& tk, const PictureBoxSettings& settings);
  ~X11PictureBox() override;
  void PaintPicture(const Picture& pic, float x1, float y1, float width1, float height1, float x2,
                    float y2, float width2, float height2, DWORD opcode) override;

  // The image, made on first use with the box's size and border.
  Pixmap Image();
  // Where the box shows on the form, in pixels; empty while hidden.
  PxRect Place();

 protected:
  void Changed() override;

 private:
  X11Toolkit& tk_;
  PixmapRes image_;
  int image_w_ = 0, image_h_ = 0;
};

class X11Toolkit : public EmulatedCallsToolkit {
 public:

  // Opens the display named by $DISPLAY, and the host's window named by
  // $XSCREENSAVER_WINDOW if set. On failure returns nullptr and puts a
  // one-line reason in `error`.
  static std::unique_ptr<X11Toolkit> Open(std::string command_line, std::string& error);
  X11Toolkit(std::string command_line, DisplayPtr display, Window host);
  ~X11Toolkit() override;

  std::unique_ptr<Form> CreateForm(const FormSettings& settings) override;
  std::unique_ptr<PictureBox> CreatePictureBox(Form& parent,
                                               const PictureBoxSettings& settings) override;
  bool PrevInstance() override;
  Nanos Now() override;


  // --- For the form and the picture boxes ---------------------------------
  Display* Dpy() const { return dpy_.get(); }
  Window Root() const { return root_; }
  // The window of a screen-saver daemon that runs us as a display mode, or
  // None. Under a host the form is its window, the screen is its size, the
  // daemon owns input, the cursor and the stacking, and the snapshot is the
  // desktop picture the daemon keeps for its display modes.
  Window Host() const { return host_; }
  int Depth() const { return depth_; }
  int ScreenWidthPx() const { return screen_w_; }
  int ScreenHeightPx() const { return screen_h_; }
  int ToPixels(float twips) const { return TwipsToPixels(twips, tpp_); }
  float TwipsPerPixel() const override { return tpp_; }
  unsigned long PixelFor(Color c) const;
  // A pixmap of our pictures' depth; a size the server could not hold ends
  // the saver with one line.
  PixmapRes NewPixmap(int w, int h);
  GC CopyGC() const { return copy_gc_.get(); }
  GC DrawGC() const { return draw_gc_.get(); }
  // The boxes, bottom to top, and a change to one that shows.
  void BoxAdded(X11PictureBox& box) { boxes_.Add(box); }
  void BoxGone(X11PictureBox& box) { boxes_.Remove(box); }
  void SceneChanged() { boxes_.Changed(); }
  // The form's image, which shows where no box lies, changed or was cleared.
  void FormImageChanged() { boxes_.Redraw(); }

 protected:
  HWND FormWindow() const override;
  void PlaceForm(const Placement& p) override;
  PxRect ScreenPixels() const override { return FormBounds(); }
  bool CopyScreen(PxRect from, int x, int y) override;
  // Draws the boxes as they stand now, if anything changed since the last frame.
  void DrawFrame() override;
  void ApplyCursor() override;
  void ShowForm(Form& form) override;
  void PumpInput() override;
  bool Wait(std::optional<Nanos> deadline) override;

 private:
  void Handle(const XEvent& ev);
  void ReadSignals();
  struct Ready {
    bool x, signal;
  };
  Ready PollSockets(const timespec* timeout);
  void GrabKeyboard(Window w);
  // Runs a plan against the form's window inside one server grab.
  void Draw(const FramePlan& plan);
  void RepaintExposed();
  PxRect FormBounds() const { return {0, 0, screen_w_, screen_h_}; }
  void Raise();
  // The window we draw in (ours or the host's) was destroyed by another
  // client: nothing is left to show, and the saver ends as on a close.
  void EndIfWindowGone();

  // The host's desktop picture, fetched on first use (x11_host.cpp).
  Drawable HostDesktop();

  DisplayPtr dpy_;
  XErrorLog errors_;
  Window host_ = None;
  PixmapRes host_desktop_;
  int screen_;
  Window root_;
  int depth_;
  Visual* visual_;
  int screen_w_, screen_h_;
  float tpp_;
  GCRes copy_gc_;  // source copies that include the windows on the root
  GCRes draw_gc_;  // fills and lines
  GCRes shift_gc_;  // copies within the form, clipped to what they may write
  CursorRes blank_cursor_;
  UniqueFd signal_fd_;
  X11Form* form_ = nullptr;
  bool topmost_ = false;
  bool shown_ = false;
  BoxStack<X11PictureBox> boxes_;
  PxRect exposed_;  // the bounds of exposures not yet repainted
  unsigned long whole_frame_serial_ = 0;  // the first request of the last whole frame
  int prev_instance_ = -1;  // -1 not tested yet
  InputCheckLimit input_check_;
};

}  // namespace tb::x11
