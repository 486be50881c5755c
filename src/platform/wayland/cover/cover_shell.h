#pragma once
// What makes a surface an output's cover, as the compositor offers it: a
// layer surface on the overlay layer (wlr layer-shell: above everything,
// with the keyboard), or else a window fullscreen on the output
// (xdg-shell: GNOME). One kind is chosen when the saver connects
// (ChooseCoverShell); the rest of the backend does not ask which. Each
// kind binds the globals of its protocol itself.
#include <cstdint>
#include <memory>
#include <string>

#include "forms/px_rect.h"
#include "platform/wayland/offered_globals.h"

namespace tb::wl {

// What a cover tells the backend.
class CoverEvents {
 public:
  // The compositor configured the cover (and the role acknowledged it).
  virtual void CoverConfigured() = 0;
  // The compositor took the cover away (its output is going).
  virtual void CoverClosed() = 0;
  // The user asked to close the cover.
  virtual void CloseAsked() = 0;

 protected:
  ~CoverEvents() = default;
};

// One cover's role.
class CoverRole {
 public:
  virtual ~CoverRole() = default;
  // Says how large the cover is: `w` x `h`, from its top-left corner.
  virtual void SetExtent(int w, int h) = 0;
  // The cover's first buffer was committed: it shows.
  virtual void Shown() {}
  // The compositor drew a cover of ours: the saver is seen (no lock or
  // other surface of the compositor's hides it), and each cover may take
  // what it takes of the seat. Whether it asked for the keyboard, which
  // the compositor then owes it at once.
  virtual bool Seen() { return false; }
};

class CoverShell {
 public:
  virtual ~CoverShell() = default;
  // Makes `surface` the cover of `output`, over all of it, and commits it;
  // what the compositor says of it goes to `events`. It shows nothing
  // until the first buffer.
  virtual std::unique_ptr<CoverRole> Make(wl_surface* surface, wl_output* output, CoverEvents& events) = 0;
  // What the kind is, for the trace.
  virtual const char* Name() const = 0;
  // How a box that reaches past its cover's output is cut to the part on
  // it (a compositor may draw a cover's subsurfaces past its output, over
  // the next output's cover): by a viewport's source, or by a buffer of
  // its own over that part of the box's picture.
  enum class Cut { kViewport, kPartBuffer };
  virtual Cut BoxCut() const { return Cut::kViewport; }
  // Called once, before the screen's picture is taken for the covers:
  // puts away what of the compositor's own would show over them, so that
  // the picture is of the desktop and the covers fill their outputs.
  virtual void ClearTheWay() {}
};

// The kind of cover this compositor offers, the first of the kinds that
// it does (best first); nullptr where it offers none.
std::unique_ptr<CoverShell> ChooseCoverShell(const OfferedGlobals& offered);
// What a compositor must offer for one kind or another, named.
std::string CoverShellsNeeded();

}  // namespace tb::wl
