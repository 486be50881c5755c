#pragma once
// The Wayland backend. The form covers every output with a surface of its
// own, whose role the compositor family decides (cover/), and the
// screen's pixels come the way that family offers (snapshot/).
//
// The picture boxes are synchronized subsurfaces of those covers, each box's
// image one shared-memory buffer that every output shows. Moves and new
// content wait in the subsurfaces' cached state until the cover's commit,
// so each output shows every box of a frame or none.
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "forms/scene.h"
#include "forms/emulated_calls.h"
#include "forms/input_check.h"
#include "platform/posix/end_requests.h"
#include "platform/posix/wait_set.h"
#include "forms/toolkit.h"
#include "platform/wayland/cover/cover_shell.h"
#include "platform/wayland/cover_unseen_rule.h"
#include "platform/wayland/keyboard_away_rule.h"
#include "platform/wayland/keyboard_withheld_rule.h"
#include "platform/wayland/offered_globals.h"
#include "platform/wayland/output_transform.h"
#include "platform/wayland/snapshot/screen_source.h"
#include "platform/wayland/wl_resources.h"

namespace tb::wl {

class WlToolkit;

// What failed on a connection, in a few words; empty if nothing did.
std::string ConnectionError(wl_display* d);
inline constexpr const char* kConnectionLost = "lost the connection to the Wayland compositor";

// A form or box colour (0xRRGGBB) as an opaque pixel of our buffers.
inline std::uint32_t OpaquePixel(Color c) { return 0xFF000000U | (c & 0xFFFFFFU); }

using XdgOutputPtr = Owned<zxdg_output_v1>;
using OutputPtr = Owned<wl_output>;
using SeatPtr = Owned<wl_seat>;
using KeyboardPtr = Owned<wl_keyboard>;
using PointerPtr = Owned<wl_pointer>;
struct XkbUnref {
  void operator()(xkb_context* c) const { xkb_context_unref(c); }
  void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
using XkbContextPtr = std::unique_ptr<xkb_context, XkbUnref>;
using XkbKeymapPtr = std::unique_ptr<xkb_keymap, XkbUnref>;

// A picture: pixels in shared memory, `density` of them a side for each
// pixel it counts (a logical pixel), so that it is sharp on every output.
class WlPicture : public PictureData {
 public:
  WlPicture(std::unique_ptr<ShmImage> pixels, int density) : pixels_(std::move(pixels)), d_(density) {}
  ShmImage& Pixels() const { return *pixels_; }
  int WidthPx() const override { return pixels_->Width() / d_; }
  int HeightPx() const override { return pixels_->Height() / d_; }
  void Fill(const PxRect& r, Color c) override;
  void CopyFrom(const PictureData& src, const PixelCopy& c) override;

 private:
  std::unique_ptr<ShmImage> pixels_;
  int d_;
};

// Every picture this backend meets is one of its own.
inline WlPicture& Own(PictureData& p) { return static_cast<WlPicture&>(p); }

using ViewportPtr = Owned<wp_viewport>;

// A box as one output shows it: a subsurface of that output's cover.
struct BoxSurface {
  BoxSurface() = default;
  BoxSurface(BoxSurface&&) noexcept = default;
  // Moved over (as the boxes above one that goes move down a place), the
  // old subsurface goes before its surface, as the protocol asks: done
  // member by member, the surface would go first, and the compositor
  // would end the connection.
  BoxSurface& operator=(BoxSurface&& other) noexcept {
    if (this != &other) {
      std::destroy_at(this);
      std::construct_at(this, std::move(other));
    }
    return *this;
  }
  ~BoxSurface() = default;  // the subsurface, then the surface

  SurfacePtr surface;
  SubsurfacePtr sub;
  ViewportPtr viewport;        // crops a box that reaches past the output
  BufferPtr part;              // or the buffer of the part shown
  bool attached = false;
  int x = 0, y = 0;            // where it was last placed, on the output
  PxRect crop;                 // the part of the box shown; empty: all of it
  std::uint64_t content = 0;   // the box's content serial it shows
};

// One output, as the compositor describes it, and the form's cover on it.
struct Output : CoverEvents {
  WlToolkit* tk = nullptr;
  std::uint32_t name = 0;  // the registry's name of the global
  std::string screen_name;  // the compositor's name for it ("DP-1"), if told
  OutputPtr output;
  XdgOutputPtr xdg;
  // Logical rectangle in the compositor's space, and scale.
  int x = 0, y = 0, w = 0, h = 0, scale = 1;
  int mode_w = 0, mode_h = 0;
  Transform transform = Transform::Normal;  // how its pictures are turned to be seen
  bool has_logical = false;  // from xdg-output
  // The cover, and the picture of the form's colour it shows (made before
  // the surface, so that it goes after it).
  std::unique_ptr<ShmImage> back;
  SurfacePtr surface;
  std::unique_ptr<CoverRole> role;
  ViewportPtr viewport;
  // Asked with the first frame: the compositor's word that it drew the
  // cover (where it shows only a lock, it never does).
  Owned<wl_callback> seen_watch;
  std::vector<BoxSurface> boxes;  // by the boxes' stacking order

  // The logical rectangle, with what the compositor told.
  PxRect Logical() const;

  // Where the output and its cover stand, changed only here: described
  // (a first "done" came), its cover configured, shown (mapped), and
  // whether the cover's own picture must be put again.
  bool Described() const { return described_; }
  bool Configured() const { return configured_; }
  bool Mapped() const { return mapped_; }
  bool CoverDirty() const { return cover_dirty_; }
  void MarkDescribed() {
    described_ = true;
    cover_dirty_ = true;
  }
  // A new cover shows nothing until it is configured and drawn.
  void CoverMade() {
    configured_ = mapped_ = false;
    cover_dirty_ = true;
  }
  void MarkConfigured() {
    configured_ = true;
    cover_dirty_ = true;
  }
  void CoverGone() { configured_ = mapped_ = false; }
  void CoverNeedsPutting() { cover_dirty_ = true; }
  void CoverPut() {
    cover_dirty_ = false;
    mapped_ = true;
  }

  void CoverConfigured() override;
  void CoverClosed() override;
  void CloseAsked() override;
  void FirstDrawn();

 private:
  bool described_ = false, configured_ = false, mapped_ = false, cover_dirty_ = true;
};

class WlToolkit : public EmulatedCallsToolkit {
 public:
  // Twips per logical pixel.
  static constexpr float kTwipsPerPixel = 15;

  // True when the environment names a Wayland session: $WAYLAND_DISPLAY,
  // or the default socket in $XDG_RUNTIME_DIR.
  static bool SessionPresent();
  // Connects to the compositor. Returns nullptr when none answers (with
  // `error` empty: the caller may try X11), or when one answers but lacks
  // what the saver needs (with a one-line reason in `error`).
  static std::unique_ptr<WlToolkit> Open(std::string command_line, std::string& error);
  // Says that no compositor answered where the environment points.
  static std::string NoAnswer();
  WlToolkit(std::string command_line, DisplayPtr display);
  ~WlToolkit() override;

  Nanos Now() override;

  // --- For the pictures and the listeners ---------------------------------
  wl_shm* Shm() const { return shm_.get(); }
  // Where output `o` lies on the form (whose (0, 0) is the screen's top-left).
  PxRect OnForm(const Output& o) const {
    const PxRect r = o.Logical();
    return {r.x - bounds_.x, r.y - bounds_.y, r.w, r.h};
  }
  // A new blank image of `w` x `h` logical pixels; ends the saver if
  // memory cannot be had.
  std::unique_ptr<ShmImage> NewShm(int w, int h);

  // Listeners (wayland_registry.cpp, wayland_outputs.cpp, wayland_input.cpp).
  void OnGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                std::uint32_t version);
  void OnGlobalRemove(std::uint32_t name);
  void OnOutputDone(Output& o);
  void OnCoverConfigured(Output& o);
  void OnCoverClosed(Output& o);
  // The user asked to close a cover that is a window: the close is
  // handed on once the listeners that run in a read are done (the form's
  // handlers never run inside them).
  void OnCloseAsked() { pending_.push_back(CloseFor("the compositor closed a cover")); }
  void OnCoverSeen();
  // The cover of `o` asks for the keyboard, if its kind asks at all.
  void AskKeyboardOn(Output& o);
  void AskKeyboardOnAnother(const Output* leaving);
  void LetSurfaceGoLater(SurfacePtr surface);
  void OnKeyboardSettled() { keyboard_settling_.reset(); }
  void OnSeatCapabilities(std::uint32_t caps);
  void OnPointerEnter(std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y);
  void OnPointerLeave() { pointer_surface_ = nullptr; }
  void OnPointerMotion(std::uint32_t time, wl_fixed_t x, wl_fixed_t y);
  void OnPointerButton(std::uint32_t time, std::uint32_t button, std::uint32_t state);
  void OnPointerAxis(std::uint32_t time);
  void OnKeymap(std::uint32_t format, UniqueFd fd, std::uint32_t size);
  void OnKey(std::uint32_t time, std::uint32_t key, std::uint32_t state);
  void OnModifiers(std::uint32_t depressed) { modifiers_ = depressed; }
  void OnKeyboardEnter(wl_surface* surface);
  void OnKeyboardLeave(wl_surface* surface);

 protected:
  bool FindPrevInstance() override;
  // Makes the covers for every output at once, and waits for them to be
  // configured before the load handler runs (so that their sizes are
  // known); they show nothing until the form is shown.
  HWND OpenForm(const Form& form) override;
  std::shared_ptr<PictureData> NewImage(int w, int h) override;
  float TwipsPerPixel() const override { return kTwipsPerPixel; }
  // The covers are on the overlay layer (or fullscreen windows) from the
  // start: topmost already, and placed by the compositor, one per output.
  void PlaceForm(const Placement&) override {}
  PxRect ScreenPixels() const override { return {0, 0, bounds_.w, bounds_.h}; }
  bool CopyScreen(PxRect from, int x, int y) override;
  // Commits the boxes as they stand now to every output on which anything
  // changed.
  void DrawFrame() override;
  bool TakesFrame() override;
  void ApplyCursor() override;
  void ShowForm(Form& form) override;
  void PumpInput() override;
  bool Wait(std::optional<Nanos> deadline) override;
  // Every cover shows the form's image anew.
  void BackgroundChanged() override;
  // A box going takes its surfaces on every output along.
  void BoxRemoved(std::size_t layer) override;

 private:
  // Reads what the compositor sent, if `deadline` allows, runs the
  // listeners and hands the input they gathered to the form. Ends the
  // saver when the connection failed.
  void ReadAndDispatch(std::optional<Nanos> deadline);
  [[noreturn]] void ConnectionFailed();
  void DeliverInput();
  // The pointer is at (x, y) of the cover it is on: a move.
  void PointerMovedTo(wl_fixed_t x, wl_fixed_t y);
  // When the input stamped `stamp` by the compositor was made, where that
  // can be read on our clock.
  std::optional<Nanos> MadeAt(std::uint32_t stamp);
  // Waits for the compositor to answer everything sent so far; false if
  // the connection failed.
  bool Roundtrip();
  void WatchRegistry();
  std::string Missing() const;
  void AddOutput(wl_registry* registry, std::uint32_t name, std::uint32_t version);
  void WatchXdgOutputs();
  void RemoveOutput(std::uint32_t name);
  void AddSeat(wl_registry* registry, std::uint32_t name, std::uint32_t version);
  void RemoveSeat();
  void UpdateBounds();
  void CreateCover(Output& o);
  Output* OutputOf(wl_surface* surface);
  void DrawOutput(Output& o);
  bool DrawBox(Output& o, PxRect at, std::size_t layer);
  void CropBox(BoxSurface& s, PxRect crop);
  void AttachCover(Output& o);
  void WatchSeen(Output& o);
  void EnsureBoxSurface(Output& o, std::size_t layer);

  DisplayPtr dpy_;
  Owned<wl_registry> registry_;
  OfferedGlobals offered_{nullptr};
  Owned<wl_compositor> compositor_;
  Owned<wl_subcompositor> subcompositor_;
  Owned<wl_shm> shm_;
  std::unique_ptr<CoverShell> covers_;  // the covers' kind
  std::unique_ptr<ScreenSource> screen_source_;  // chosen at the first copy
  Owned<wp_viewporter> viewporter_;
  Owned<zxdg_output_manager_v1> xdg_output_manager_;
  std::uint32_t seat_name_ = 0;
  SeatPtr seat_;
  KeyboardPtr keyboard_;
  PointerPtr pointer_;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::vector<SurfacePtr> leaving_;  // gone covers' surfaces, kept till the compositor answered
  Owned<wl_callback> leaving_answer_;
  RegionPtr empty_region_;

  PxRect bounds_;
  // Image pixels per logical pixel: the largest output scale, so that the
  // pictures are sharp on every output.
  int density_ = 1;

  wl_surface* pointer_surface_ = nullptr;
  std::uint32_t pointer_serial_ = 0;
  float pointer_x_ = 0, pointer_y_ = 0;  // logical pixels, on the form
  // When the pointer's last stamped event was made (before the first,
  // when the pointer was had or the form made, whichever came later): an
  // enter, which has no stamp, came after it.
  std::optional<Nanos> pointer_time_;
  std::uint32_t modifiers_ = 0;
  XkbContextPtr xkb_;
  XkbKeymapPtr keymap_;  // the keyboard's, when it sent one
  std::vector<InputEvent> pending_;  // gathered by the listeners
  Owned<wl_callback> keyboard_settling_;  // while the covers' asking is answered
  Output* keyboard_cover_ = nullptr;      // the output whose cover asked for the keyboard

  // The rules for giving way that the compositor's events tell, in the
  // order asked (after the requests to end), and when the last read of
  // those events began.
  using Rules = GiveWayRules<CoverUnseenRule, KeyboardWithheldRule, KeyboardAwayRule>;
  template <class R>
  R& Rule() {
    return rules_.Get<R>();
  }
  Rules rules_;
  Nanos read_from_ = 0;
  EndRequests ends_;
  WaitSet ends_wait_;  // the requests to end, waited on beside the connection
  UniqueFd instance_lock_;
  InputCheckLimit input_check_;
};

}  // namespace tb::wl
