// Input from the seat: the keyboard and the pointer, taken and let go as
// the seat gains and loses them. The listeners only gather events; the
// form's handlers get them once libwayland's dispatch has returned.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix/input_codes.h"
#include "platform/posix/process_support.h"
#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

namespace {

WlToolkit& Tk(void* data) { return *static_cast<WlToolkit*>(data); }

// --- wl_pointer ---
void PointerEnter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                  wl_fixed_t y) noexcept {
  Tk(data).OnPointerEnter(serial, surface, x, y);
}
void PointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) noexcept { Tk(data).OnPointerLeave(); }
void PointerMotion(void* data, wl_pointer*, std::uint32_t time, wl_fixed_t x, wl_fixed_t y) noexcept {
  Tk(data).OnPointerMotion(time, x, y);
}
void PointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t time, std::uint32_t button,
                   std::uint32_t state) noexcept {
  Tk(data).OnPointerButton(time, button, state);
}
void PointerAxis(void* data, wl_pointer*, std::uint32_t time, std::uint32_t, wl_fixed_t) noexcept {
  Tk(data).OnPointerAxis(time);
}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void PointerAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
// Listeners are filled by name: a newer libwayland lists events of
// versions we never bind, which stay null and are never sent to us.
constexpr wl_pointer_listener PointerListener() {
  wl_pointer_listener l{};
  l.enter = PointerEnter;
  l.leave = PointerLeave;
  l.motion = PointerMotion;
  l.button = PointerButton;
  l.axis = PointerAxis;
  l.frame = PointerFrame;
  l.axis_source = PointerAxisSource;
  l.axis_stop = PointerAxisStop;
  l.axis_discrete = PointerAxisDiscrete;
  l.axis_value120 = PointerAxisValue120;
  return l;
}
constexpr wl_pointer_listener kPointerListener = PointerListener();

// --- wl_keyboard ---
void KeyboardKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) noexcept {
  Tk(data).OnKeymap(format, UniqueFd(fd), size);
}
void KeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) noexcept {
  Tk(data).OnKeyboardEnter(surface);
}
void KeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) noexcept {
  Tk(data).OnKeyboardLeave(surface);
}
void KeyboardKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t time, std::uint32_t key,
                 std::uint32_t state) noexcept {
  Tk(data).OnKey(time, key, state);
}
void KeyboardModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                       std::uint32_t, std::uint32_t, std::uint32_t) noexcept {
  Tk(data).OnModifiers(depressed);
}
void KeyboardRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
constexpr wl_keyboard_listener KeyboardListener() {
  wl_keyboard_listener l{};
  l.keymap = KeyboardKeymap;
  l.enter = KeyboardEnter;
  l.leave = KeyboardLeave;
  l.key = KeyboardKey;
  l.modifiers = KeyboardModifiers;
  l.repeat_info = KeyboardRepeatInfo;
  return l;
}
constexpr wl_keyboard_listener kKeyboardListener = KeyboardListener();

void SeatCapabilities(void* data, wl_seat*, std::uint32_t caps) noexcept { Tk(data).OnSeatCapabilities(caps); }
void SeatName(void*, wl_seat*, const char*) {}
constexpr wl_seat_listener SeatListener() {
  wl_seat_listener l{};
  l.capabilities = SeatCapabilities;
  l.name = SeatName;
  return l;
}
constexpr wl_seat_listener kSeatListener = SeatListener();

}  // namespace

void WlToolkit::AddSeat(wl_registry* registry, std::uint32_t name, std::uint32_t version) {
  seat_name_ = name;
  seat_.reset(BindGlobal<wl_seat>(registry, name, &wl_seat_interface, version, 5));
  wl_seat_add_listener(seat_.get(), &kSeatListener, this);
}

void WlToolkit::RemoveSeat() {
  pointer_.reset();
  keyboard_.reset();
  Rule<KeyboardAwayRule>().NoKeyboard();
  Rule<KeyboardWithheldRule>().Unplugged();
  seat_.reset();
  pointer_surface_ = nullptr;
}

void WlToolkit::OnSeatCapabilities(std::uint32_t caps) {
  const bool has_pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
  const bool has_keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (has_pointer && !pointer_) {
    pointer_.reset(wl_seat_get_pointer(seat_.get()));
    wl_pointer_add_listener(pointer_.get(), &kPointerListener, this);
    // Nothing this pointer reports was made before it was asked for.
    pointer_time_ = Now();
  } else if (!has_pointer && pointer_) {
    pointer_.reset();
    pointer_surface_ = nullptr;
  }
  if (has_keyboard && !keyboard_) {
    keyboard_.reset(wl_seat_get_keyboard(seat_.get()));
    wl_keyboard_add_listener(keyboard_.get(), &kKeyboardListener, this);
    Rule<KeyboardWithheldRule>().Plugged(Now());
  } else if (!has_keyboard && keyboard_) {
    // The last keyboard was unplugged: it left our covers for nobody.
    keyboard_.reset();
    Rule<KeyboardAwayRule>().NoKeyboard();
    Rule<KeyboardWithheldRule>().Unplugged();
  }
}

// The pointer came onto a cover: its position there is a move (the
// pointer may come from another output), and the cursor is hidden there
// while the form asks so. An enter has no stamp: it counts as made with
// the pointer's event before it (the move that took the pointer across),
// or, before any, when the pointer was had or the covers were made,
// whichever came later; so that an enter from the first second handed
// over late is not taken for a move after it.
void WlToolkit::OnPointerEnter(std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
  pointer_surface_ = surface;
  pointer_serial_ = serial;
  ApplyCursor();
  PointerMovedTo(x, y);
}

void WlToolkit::OnPointerMotion(std::uint32_t time, wl_fixed_t x, wl_fixed_t y) {
  pointer_time_ = MadeAt(time);
  PointerMovedTo(x, y);
}

void WlToolkit::PointerMovedTo(wl_fixed_t x, wl_fixed_t y) {
  const Output* o = OutputOf(pointer_surface_);
  if (o == nullptr) return;
  const PxRect at = OnForm(*o);
  const double fx = at.x + wl_fixed_to_double(x);
  const double fy = at.y + wl_fixed_to_double(y);
  pointer_x_ = static_cast<float>(fx);
  pointer_y_ = static_cast<float>(fy);
  pending_.push_back(
      {InputEvent::Kind::Move, 0, ShiftFromModifiers(modifiers_), pointer_x_, pointer_y_, pointer_time_});
}

void WlToolkit::OnPointerButton(std::uint32_t time, std::uint32_t button, std::uint32_t state) {
  pointer_time_ = MadeAt(time);
  if (state != WL_POINTER_BUTTON_STATE_PRESSED) return;
  pending_.push_back({InputEvent::Kind::Button, ButtonFromEvdev(button), ShiftFromModifiers(modifiers_),
                      pointer_x_, pointer_y_, pointer_time_});
}

// The wheel turned (or tilted) is a button, as an X server reports it.
void WlToolkit::OnPointerAxis(std::uint32_t time) {
  pointer_time_ = MadeAt(time);
  pending_.push_back({InputEvent::Kind::Button, kOtherButton, ShiftFromModifiers(modifiers_), pointer_x_,
                      pointer_y_, pointer_time_});
}

// Compositors stamp input with a clock of their own, in milliseconds.
std::optional<Nanos> WlToolkit::MadeAt(std::uint32_t stamp) { return DisplayStampTime(stamp, FormMadeAt()); }

// The keyboard's keymap, which says what each key is: a virtual keyboard
// (a remote desktop's, an on-screen one) numbers its keys as it likes.
void WlToolkit::OnKeymap(std::uint32_t format, UniqueFd fd, std::uint32_t size) {
  keymap_.reset();
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) return;
  if (!xkb_) xkb_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
  if (text == MAP_FAILED || !xkb_) return;
  keymap_.reset(xkb_keymap_new_from_buffer(xkb_.get(), static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size),
                                           XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
  munmap(text, size);
}

// The key as the keymap has it, unshifted, in the first layout.
void WlToolkit::OnKey(std::uint32_t time, std::uint32_t key, std::uint32_t state) {
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  const xkb_keysym_t* syms = nullptr;
  const int n = keymap_ ? xkb_keymap_key_get_syms_by_level(keymap_.get(), key + 8, 0, 0, &syms) : 0;
  const KeyDown down = KeyFromKeysym(n > 0 ? syms[0] : 0, modifiers_);
  pending_.push_back({InputEvent::Kind::Key, down.code, down.shift, 0, 0, MadeAt(time)});
}

// Below zero the cursor does not show over the covers. A shown cursor is
// the compositor's own, as it was before the saver started.
void WlToolkit::ApplyCursor() {
  if (!pointer_ || OutputOf(pointer_surface_) == nullptr) return;
  if (CursorHidden()) wl_pointer_set_cursor(pointer_.get(), pointer_serial_, nullptr, 0, 0);
}

// Where the keyboard goes, for the rule that tells a lock's taking it.
void WlToolkit::OnKeyboardLeave(wl_surface* surface) { Rule<KeyboardAwayRule>().Left(surface, Now()); }

void WlToolkit::OnKeyboardEnter(wl_surface* surface) {
  Rule<KeyboardWithheldRule>().Had();
  Rule<KeyboardAwayRule>().Entered(surface, Now(), keyboard_settling_ != nullptr);
}

// The input the listeners gathered, then the rules, judged by the last
// read.
void WlToolkit::DeliverInput() {
  // Dispatch may end the process; what is left then is of no use.
  std::vector<InputEvent> events;
  events.swap(pending_);
  for (const InputEvent& e : events) Dispatch(e);
  AskGiveWayRules(read_from_);
}

}  // namespace tb::wl
