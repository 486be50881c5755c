#pragma once
// Where the screen's pixels come from, for the picture the tiles are cut
// from. Each compositor family offers its own way: wlr screencopy (sway,
// Hyprland, river, labwc, Wayfire), KWin's screenshot interface (KDE
// Plasma), the desktop portal (GNOME). One of them is chosen when the
// saver connects (ChooseScreenSource), and asked the same way whichever
// it is.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/px_rect.h"
#include "platform/wayland/output_transform.h"
#include "platform/wayland/wl_resources.h"

namespace tb::wl {

class KWinScreenShot;
class PortalScreenShot;

// An output, as the sources need it.
struct SourceOutput {
  wl_output* output = nullptr;
  std::string name;  // the compositor's name for it ("DP-1"), if told
  PxRect at;         // where it lies, in the form's coordinates
  Transform transform = Transform::Normal;  // how its pictures are turned to be seen
};

// What is asked for: a part of the screen, and what is known of the
// screen when asking.
struct ScreenRequest {
  PxRect want;    // the part, in the form's coordinates
  PxRect screen;  // the whole screen, likewise: {0, 0, width, height}
  int density = 1;  // the destination's pixels per logical pixel, a side
  std::vector<SourceOutput> outputs;  // every output described
  std::uint32_t blank = 0;  // the pixel a part that cannot be had is filled with, where the source fills
};

// Pictures asked for and on their way.
class ScreenShot {
 public:
  virtual ~ScreenShot() = default;
  // Waits for them and puts the part asked for into the logical
  // rectangle `r` of `dst`. False when some of it could not be had (the
  // source has said why, in one line).
  virtual bool Place(ShmImage& dst, PxRect r) = 0;
};

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  // Asks for the pictures; the compositor readies them while the caller
  // goes on (and makes the image they go into).
  virtual std::unique_ptr<ScreenShot> Ask(const ScreenRequest& request) = 0;
};

// wlr screencopy, through the connection `display` (whose listeners it
// runs while it waits), copied into images made with `shm`.
std::unique_ptr<ScreenSource> ScreencopySource(wl_display* display, wl_shm* shm,
                                               Owned<zwlr_screencopy_manager_v1> manager);
// KWin's screenshot interface on the session bus.
std::unique_ptr<ScreenSource> KWinSource(std::unique_ptr<KWinScreenShot> kwin);
// The desktop portal (nullptr: none could be reached); a wait for the
// user's answer ends early when `interrupt` has something to read.
std::unique_ptr<ScreenSource> PortalSource(std::unique_ptr<PortalScreenShot> portal, int interrupt);

// The compositor's own way where it offers one (`screencopy`, else
// KWin's interface), else the desktop portal.
std::unique_ptr<ScreenSource> ChooseScreenSource(wl_display* display, wl_shm* shm,
                                                 Owned<zwlr_screencopy_manager_v1> screencopy, int interrupt);

}  // namespace tb::wl
