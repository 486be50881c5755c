#pragma once
#include <X11/Xlib.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "forms/emulated_calls.h"
#include "forms/input_check.h"
#include "platform/posix/end_requests.h"
#include "platform/posix/wait_set.h"
#include "forms/toolkit.h"
#include "platform/x11/pointer_grab_rule.h"
#include "platform/x11/screen_cover_rule.h"
#include "platform/x11/window_gone_rule.h"
#include "platform/x11/x11_errors.h"
#include "platform/x11/x11_form_place.h"
#include "platform/x11/x_resources.h"

namespace tb::x11 {

class X11Toolkit;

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

// The form shows where its FormPlace says (a window of our own, or a
// host's). The toolkit draws into that window: the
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
  void ClaimCopySelection(Window form);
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
  struct Ready {
    bool x, ends;
  };
  Ready PollSockets(std::optional<Nanos> deadline);
  // Runs a plan against the form's window inside one server grab.
  void Draw(const FramePlan& plan);
  void RepaintExposed();
  PxRect FormBounds() const { return {0, 0, screen_w_, screen_h_}; }
  // Tells the rules `ev`, read in the read that began at `read_from`, and
  // asks them.
  void TellRules(const XEvent& ev, Nanos read_from);

  DisplayPtr dpy_;
  XErrorLog errors_;
  int screen_;
  Window root_;
  int depth_;
  Visual* visual_;
  int screen_w_, screen_h_;
  float tpp_;
  GCRes copy_gc_;  // source copies that include the windows on the root
  GCRes draw_gc_;  // fills and lines
  GCRes shift_gc_;  // copies within the form, clipped to what they may write
  EndRequests ends_;
  WaitSet waits_;  // the connection and the requests to end
  // The rules for giving way that read the X events, in the order asked
  // (after the requests to end).
  GiveWayRules<WindowGoneRule, PointerGrabRule, ScreenCoverRule> rules_;
  std::unique_ptr<FormPlace> place_;
  Scene scene_;
  PxRect exposed_;  // the bounds of exposures not yet repainted
  unsigned long whole_frame_serial_ = 0;  // the first request of the last whole frame
  InputCheckLimit input_check_;
};

}  // namespace tb::x11
