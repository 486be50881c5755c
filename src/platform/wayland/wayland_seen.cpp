// Whether the saver is seen: the compositor's word that it drew a cover
// (a compositor that shows only its lock screen draws none), and the
// keyboard that the covers then ask for and are owed. Neither coming in
// time, the saver gives way (cover_unseen_rule.h, keyboard_withheld_rule.h).
#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

namespace {

void CoverDrawn(void* data, wl_callback*, std::uint32_t) noexcept { static_cast<Output*>(data)->FirstDrawn(); }
constexpr wl_callback_listener kSeenListener = {CoverDrawn};

}  // namespace

// The first frame of `o`'s cover asks to be told when it is drawn.
void WlToolkit::WatchSeen(Output& o) {
  Rule<CoverUnseenRule>().FirstFrameSent(Now());
  o.seen_watch.reset(wl_surface_frame(o.surface.get()));
  wl_callback_add_listener(o.seen_watch.get(), &kSeenListener, &o);
}

void Output::FirstDrawn() { tk->OnCoverSeen(); }

// Seen, one cover asks for the keyboard, the first shown: keys reach it
// wherever the pointer is. Two that each asked would see the keyboard go
// back and forth between them, and once they had gone KWin 6 gave it to
// no window (the one that had it before the saver got no key until it was
// clicked).
void WlToolkit::OnCoverSeen() {
  if (Rule<CoverUnseenRule>().Seen()) return;
  Rule<CoverUnseenRule>().Drawn();
  for (auto& o : outputs_) o->seen_watch.reset();
  AskKeyboardOnAnother(nullptr);
}

// The first cover shown but `leaving` asks, where none has: the one that
// had asked is going with its output.
void WlToolkit::AskKeyboardOnAnother(const Output* leaving) {
  if (keyboard_cover_ == leaving) keyboard_cover_ = nullptr;
  for (auto& o : outputs_) {
    if (keyboard_cover_ != nullptr) return;
    if (o.get() != leaving && o->Mapped()) AskKeyboardOn(*o);
  }
}

namespace {

void KeyboardSettled(void* data, wl_callback*, std::uint32_t) noexcept {
  static_cast<WlToolkit*>(data)->OnKeyboardSettled();
}
constexpr wl_callback_listener kSettledListener = {KeyboardSettled};

}  // namespace

// The keyboard may leave a cover and come back to it as the compositor
// gives it to the cover that now asks: that is our own doing, not a
// locker's, until the compositor has answered all we asked (a sync after
// it).
void WlToolkit::AskKeyboardOn(Output& o) {
  if (!o.role->Seen()) return;
  keyboard_cover_ = &o;
  Rule<KeyboardWithheldRule>().Asked(Now());
  keyboard_settling_.reset(wl_display_sync(dpy_.get()));
  wl_callback_add_listener(keyboard_settling_.get(), &kSettledListener, this);
}

}  // namespace tb::wl
