#pragma once
#include <X11/Xlib.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/emulated_calls.h"
#include "platform/input_check.h"
#include "platform/posix/end_requests.h"
#include "platform/toolkit.h"
#include "platform/x11/x11_errors.h"
#include "platform/x11/x_resources.h"

namespace tb::x11 {

class X11Toolkit;

// The window that `text` (a screen-saver daemon's $XSCREENSAVER_WINDOW)
// names, if it is a window id and the window exists; else None.
Window HostWindow(Display* d, const char* text);

// A picture kept in the X server as a pixmap of our pictures' depth,
// drawn into there.
class X11Picture : public PictureData {
 public:
  X11Picture(const X11Toolkit& tk, PixmapRes pixmap, int w, int h)
      : tk_(tk), pixmap_(std::move(pixmap)), w_(w), h_(h) {}
  Pixmap Id() const { return pixmap_.get(); }
  int WidthPx() const override { return w_; }
  int HeightPx() const override { return h_; }
  void Fill(const PxRect& r, Color c) override;
  void CopyFrom(const PictureData& src, const PixelCopy& c) override;

 private:
  const X11Toolkit& tk_;
  PixmapRes pixmap_;
  int w_, h_;
};

// Every picture this backend meets is one of its own.
inline X11Picture& Own(PictureData& p) { return static_cast<X11Picture&>(p); }

// The form shows in an override-redirect window that covers the root (or,
// under a host, in the host's window). The toolkit draws into it: the
// form's persistent image (black once cleared) where no picture box lies,
// and the shown boxes over that, straight from their pixmaps.
class X11Toolkit : public EmulatedCallsToolkit {
 public:

  // Opens the display named by $DISPLAY, and the host's window named by
  // $XSCREENSAVER_WINDOW if set. On failure returns nullptr and puts a
  // one-line reason in `error`.
  static std::unique_ptr<X11Toolkit> Open(std::string command_line, std::string& error);
  X11Toolkit(std::string command_line, DisplayPtr display, Window host);
  ~X11Toolkit() override;

  Nanos Now() override;

  // --- For the pictures ---------------------------------------------------
  Display* Dpy() const { return dpy_.get(); }
  unsigned long PixelFor(Color c) const;
  // A pixmap of our pictures' depth; a size the server could not hold ends
  // the saver with one line.
  PixmapRes NewPixmap(int w, int h);
  GC CopyGC() const { return copy_gc_.get(); }
  GC DrawGC() const { return draw_gc_.get(); }

 protected:
  bool FindPrevInstance() override;
  HWND OpenForm(const Form& form) override;
  std::shared_ptr<PictureData> NewImage(int w, int h) override;
  float TwipsPerPixel() const override { return tpp_; }
  void PlaceForm(const Placement& p) override;
  PxRect ScreenPixels() const override { return FormBounds(); }
  bool CopyScreen(PxRect from, int x, int y) override;
  void DrawFrame() override;
  void ApplyCursor() override;
  void ShowForm(Form& form) override;
  void PumpInput() override;
  bool Wait(std::optional<Nanos> deadline) override;
  // The next frame is drawn whole.
  void BackgroundChanged() override { scene_.Forget(); }
  void BoxRemoved(std::size_t) override { scene_.Forget(); }

 private:
  // The window the form shows in; None before it is made.
  Window FormId() const { return static_cast<Window>(FormWindow()); }
  void RedrawWhole() {
    scene_.Forget();
    Boxes().Changed();
  }
  void Handle(const XEvent& ev);
  // When the input stamped `stamp` by the server was made, where that
  // can be read on our clock.
  std::optional<Nanos> MadeAt(Time stamp);
  void ReadEndRequests();
  struct Ready {
    bool x, ends;
  };
  Ready PollSockets(const timespec* timeout);
  void GrabKeyboard(Window w);
  // Runs a plan against the form's window inside one server grab.
  void Draw(const FramePlan& plan);
  void RepaintExposed();
  PxRect FormBounds() const { return {0, 0, screen_w_, screen_h_}; }
  void Raise();
  // A screen locker is taking the screen.
  void GiveWay();
  bool CoversScreen(const PxRect& r) const;

  // The window we draw in (ours or the host's) was destroyed by another
  // client: nothing is left to show, and the saver ends as on a close.
  void EndIfWindowGone();

  // The host's desktop picture, fetched on first use (x11_host.cpp).
  Drawable HostDesktop();

  DisplayPtr dpy_;
  XErrorLog errors_;
  // The window of a screen-saver daemon that runs us as a display mode, or
  // None. Under a host the form is its window, the screen is its size, the
  // daemon owns input, the cursor and the stacking, and the snapshot is the
  // desktop picture the daemon keeps for its display modes.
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
  EndRequests ends_;
  WindowRes own_window_;  // the form's window, unless it is the host's
  bool topmost_ = false;
  // Other clients' override-redirect windows that cover the screen, not
  // yet destroyed: mapped, one is a locker taking the screen.
  std::vector<Window> screen_covers_;
  Scene scene_;
  PxRect exposed_;  // the bounds of exposures not yet repainted
  unsigned long whole_frame_serial_ = 0;  // the first request of the last whole frame
  InputCheckLimit input_check_;
};

}  // namespace tb::x11
