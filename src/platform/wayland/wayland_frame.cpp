// Showing a frame: every output's cover commits the boxes as they stand
// now. Each box is a synchronized subsurface, whose new buffer and place
// wait in the compositor until its cover's commit, so an output shows all
// of a frame or none of it.
#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

namespace {

// A side of the picture that is stretched over a cover's side of `side`
// pixels: `side` divided by the largest power of two that divides it, so
// that the stretch is by a power of two. A software renderer (pixman, as
// on a VM) scales in 16.16 fixed point: one pixel stretched over 480 rows
// reads past its edge for the last two, which are then left undrawn; and
// since the cover is opaque the compositor draws nothing beneath it, so
// those rows kept what an earlier frame left there (a row of a tile).
int StretchedSide(int side) {
  for (int shift = 0; side > 1 && (side & 1) == 0 && shift < 16; ++shift) side >>= 1;
  return std::max(1, side);
}

}  // namespace

// What the last frames sent must have left our side: a compositor that
// does not read (stopped, or busy) would otherwise see its client's
// buffer fill, which older libwayland takes for a lost connection.
bool WlToolkit::TakesFrame() { return wl_display_flush(dpy_.get()) >= 0 || errno != EAGAIN; }

void WlToolkit::DrawFrame() {
  for (auto& o : outputs_)
    if (o->Configured()) DrawOutput(*o);
}

// Commits the cover of `o` if anything on it changed: a box shown, hidden,
// moved or repainted there, or the cover itself.
void WlToolkit::DrawOutput(Output& o) {
  BoxList<PictureBox>& boxes = Boxes();
  if (o.boxes.size() < boxes.size()) o.boxes.resize(boxes.size());
  const PxRect at = OnForm(o);
  bool changed = false;
  for (std::size_t i = 0; i < boxes.size(); ++i) changed |= DrawBox(o, at, i);
  const bool first = !o.Mapped();
  if (o.CoverDirty() || first) {
    AttachCover(o);
    changed = true;
  }
  const bool seen = Rule<CoverUnseenRule>().Seen();
  if (first && !seen) WatchSeen(o);
  if (changed) wl_surface_commit(o.surface.get());
  if (first) o.role->Shown();
  if (first && seen && keyboard_cover_ == nullptr) AskKeyboardOn(o);
}

// Puts box `layer` as it stands now on the cover of `o`, which lies at
// `at` on the form (or takes it off, where it is not on that output);
// true if anything changed.
bool WlToolkit::DrawBox(Output& o, PxRect at, std::size_t layer) {
  const PxRect whole{0, 0, at.w, at.h};
  PictureBox& box = Boxes()[layer];
  BoxSurface& s = o.boxes[layer];
  PxRect place = box.Place();
  place.x -= at.x;
  place.y -= at.y;
  if (!Overlaps(place, whole)) {
    // Not on this output: no buffer, nothing for the compositor to do.
    if (!s.attached) return false;
    wl_surface_attach(s.surface.get(), nullptr, 0, 0);
    wl_surface_commit(s.surface.get());
    s.attached = false;
    return true;
  }
  bool changed = false;
  if (!s.surface) EnsureBoxSurface(o, layer);
  // A compositor may draw a cover's subsurfaces past its output, over the
  // next output's cover (scene-graph wlroots, KWin): only the part on
  // this output is shown, cut as the covers' kind says.
  const PxRect shown = Intersect(place, whole);
  const PxRect crop = shown == place ? PxRect{} : PxRect{shown.x - place.x, shown.y - place.y, shown.w, shown.h};
  const bool by_buffer = covers_->BoxCut() == CoverShell::Cut::kPartBuffer;
  if (!by_buffer && !(crop == s.crop)) {
    CropBox(s, crop);
    changed = true;
  }
  if (!s.attached || s.content != box.ContentSerial() || (by_buffer && !(crop == s.crop))) {
    ShmImage& image = Own(box.Image()).Pixels();
    BufferPtr shown_before = std::move(s.part);  // let go once the new one is committed
    if (by_buffer && !crop.Empty()) {
      const PxRect part = Intersect({crop.x * density_, crop.y * density_, crop.w * density_, crop.h * density_},
                                    {0, 0, image.Width(), image.Height()});
      if (!part.Empty()) s.part = image.Part(part.x, part.y, part.w, part.h);
    }
    wl_surface_attach(s.surface.get(), s.part ? s.part.get() : image.Buffer(), 0, 0);
    wl_surface_set_buffer_scale(s.surface.get(), density_);
    wl_surface_damage_buffer(s.surface.get(), 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(s.surface.get());
    s.attached = true;
    s.content = box.ContentSerial();
    s.crop = crop;
    changed = true;
  }
  if (shown.x != s.x || shown.y != s.y) {
    wl_subsurface_set_position(s.sub.get(), shown.x, shown.y);
    s.x = shown.x;
    s.y = shown.y;
    changed = true;
  }
  return changed;
}

// Shows the part `crop` of the box (empty: all of it). A box's viewport
// is made when it is first cropped.
void WlToolkit::CropBox(BoxSurface& s, PxRect crop) {
  if (!s.viewport) s.viewport.reset(wp_viewporter_get_viewport(viewporter_.get(), s.surface.get()));
  if (crop.Empty()) {
    const wl_fixed_t none = wl_fixed_from_int(-1);
    wp_viewport_set_source(s.viewport.get(), none, none, none, none);
    wp_viewport_set_destination(s.viewport.get(), -1, -1);
  } else {
    wp_viewport_set_source(s.viewport.get(), wl_fixed_from_int(crop.x), wl_fixed_from_int(crop.y),
                           wl_fixed_from_int(crop.w), wl_fixed_from_int(crop.h));
    wp_viewport_set_destination(s.viewport.get(), crop.w, crop.h);
  }
  wl_surface_commit(s.surface.get());
  s.crop = crop;
}

// The cover shows the form's persistent image where it has one (its part
// for this output), else the form's colour: a small picture, stretched
// (see StretchedSide).
void WlToolkit::AttachCover(Output& o) {
  wl_surface* s = o.surface.get();
  const Form& form = *MainForm();
  const PxRect at = OnForm(o);
  if (PictureData* image = form.CurrentImage()) {
    wl_surface_attach(s, Own(*image).Pixels().Buffer(), 0, 0);
    wl_surface_set_buffer_scale(s, density_);
    const PxRect part = Intersect(at, {0, 0, image->WidthPx(), image->HeightPx()});
    if (!part.Empty())
      wp_viewport_set_source(o.viewport.get(), wl_fixed_from_int(part.x), wl_fixed_from_int(part.y),
                             wl_fixed_from_int(part.w), wl_fixed_from_int(part.h));
  } else {
    const int w = StretchedSide(at.w), h = StretchedSide(at.h);
    if (!o.back || o.back->Width() != w * density_ || o.back->Height() != h * density_) {
      o.back = NewShm(w, h);
      o.back->Fill(0, 0, o.back->Width(), o.back->Height(), OpaquePixel(form.Settings().back_color));
    }
    wl_surface_attach(s, o.back->Buffer(), 0, 0);
    wl_surface_set_buffer_scale(s, 1);
    wp_viewport_set_source(o.viewport.get(), wl_fixed_from_int(-1), wl_fixed_from_int(-1),
                           wl_fixed_from_int(-1), wl_fixed_from_int(-1));
  }
  wp_viewport_set_destination(o.viewport.get(), at.w, at.h);
  o.role->SetExtent(at.w, at.h);
  wl_surface_damage_buffer(s, 0, 0, INT32_MAX, INT32_MAX);
  o.CoverPut();
}

// A box's surface on an output is made when the box first shows there,
// stacked between the surfaces of the boxes below and above it. It takes
// no input, so that the pointer is always over the cover.
void WlToolkit::EnsureBoxSurface(Output& o, std::size_t layer) {
  BoxSurface& s = o.boxes[layer];
  s.surface.reset(wl_compositor_create_surface(compositor_.get()));
  s.sub.reset(wl_subcompositor_get_subsurface(subcompositor_.get(), s.surface.get(), o.surface.get()));
  wl_subsurface_set_sync(s.sub.get());
  wl_surface_set_input_region(s.surface.get(), empty_region_.get());
  s.x = INT_MIN;
  for (std::size_t below = layer; below-- > 0;) {
    if (o.boxes[below].surface) {
      wl_subsurface_place_above(s.sub.get(), o.boxes[below].surface.get());
      return;
    }
  }
  for (std::size_t above = layer + 1; above < o.boxes.size(); ++above) {
    if (o.boxes[above].surface) {
      wl_subsurface_place_below(s.sub.get(), o.boxes[above].surface.get());
      return;
    }
  }
}

}  // namespace tb::wl
