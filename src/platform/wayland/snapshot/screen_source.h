#pragma once
// Where the screen's pixels come from, for the picture the tiles are cut
// from. Each compositor family offers its own way: wlr screencopy (sway,
// Hyprland, river, labwc, Wayfire), KWin's screenshot interface (KDE
// Plasma), the desktop portal (GNOME). One of them is chosen at the
// first copy (ChooseScreenSource), and asked the same way whichever it
// is; each binds what it needs of the compositor itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/px_rect.h"
#include "platform/wayland/offered_globals.h"
#include "platform/wayland/output_transform.h"
#include "platform/wayland/wl_resources.h"

namespace tb::wl {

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
  // What the source is, for the trace.
  virtual const char* Name() const = 0;
};

// What a source is made with.
struct SourceSetting {
  wl_display* display;  // the connection, whose listeners a source may run while it waits
  wl_shm* shm;          // for the images it copies into
  const OfferedGlobals& offered;
  int interrupt;  // a wait for a person's answer ends early when this has something to read
};

// The first source this compositor offers, of the kinds best first.
std::unique_ptr<ScreenSource> ChooseScreenSource(const SourceSetting& setting);

}  // namespace tb::wl
