// Showing a frame: every output's cover commits the boxes as they stand
// now. Each box is a synchronized subsurface, whose new buffer and place
// wait in the compositor until its cover's commit, so an output shows all
// of a frame or none of it.
#include <climits>

#include "platform/wayland/wayland_toolkit.h"

namespace tb::wl {

void WlToolkit::DrawFrame() {
  if (!shown_ || !due_ || form_ == nullptr) return;
  due_ = false;
  for (auto& o : outputs_)
    if (o->configured) DrawOutput(*o);
}

// Commits the cover of `o` if anything on it changed: a box shown, hidden,
// moved or repainted there, or the cover itself.
//
// Where a box showed and shows no longer, the cover is damaged too. A
// compositor must repaint what a moved subsurface uncovers by itself, but
// one that misses a row of it (seen with sway 1.7 under load: a row of a
// tile's old picture left on screen for good) then still repaints it as
// part of the cover's own damage, in the same commit.
void WlToolkit::DrawOutput(Output& o) {
  const PxRect at = OnForm(o);
  const PxRect whole{0, 0, at.w, at.h};
  if (o.boxes.size() < boxes_.size()) o.boxes.resize(boxes_.size());
  bool changed = false;
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    WlPictureBox& box = *boxes_[i];
    BoxSurface& s = o.boxes[i];
    PxRect place = box.Place();
    place.x -= at.x;
    place.y -= at.y;
    if (!Overlaps(place, whole)) {
      // Not on this output: no buffer, nothing for the compositor to do.
      if (s.attached) {
        wl_surface_attach(s.surface.get(), nullptr, 0, 0);
        wl_surface_commit(s.surface.get());
        s.attached = false;
        changed = true;
      }
      Uncover(o, s, {});
      continue;
    }
    if (!s.surface) EnsureBoxSurface(o, i);
    if (!s.attached || s.content != box.ContentSerial()) {
      ShmImage& image = box.Image();
      wl_surface_attach(s.surface.get(), image.Buffer(), 0, 0);
      wl_surface_set_buffer_scale(s.surface.get(), density_);
      wl_surface_damage_buffer(s.surface.get(), 0, 0, INT32_MAX, INT32_MAX);
      wl_surface_commit(s.surface.get());
      s.attached = true;
      s.content = box.ContentSerial();
      changed = true;
    }
    if (place.x != s.x || place.y != s.y) {
      wl_subsurface_set_position(s.sub.get(), place.x, place.y);
      s.x = place.x;
      s.y = place.y;
      changed = true;
    }
    Uncover(o, s, place);
  }
  if (o.cover_dirty || !o.mapped) {
    AttachCover(o);
    changed = true;
  }
  if (changed) wl_surface_commit(o.surface.get());
}

// The box on `s` shows at `now` (empty: not at all): the part of where it
// showed before that it no longer covers is damaged on the cover.
void WlToolkit::Uncover(Output& o, BoxSurface& s, PxRect now) {
  if (s.shown == now) return;
  std::vector<PxRect> gone{s.shown};
  if (s.shown.Empty()) gone.clear();
  Subtract(gone, now);
  for (const PxRect& r : gone) wl_surface_damage(o.surface.get(), r.x, r.y, r.w, r.h);
  s.shown = now;
}

// The cover shows the form's persistent image where it has one (its part
// for this output), else the form's colour: one pixel, stretched.
void WlToolkit::AttachCover(Output& o) {
  wl_surface* s = o.surface.get();
  const auto& image = form_->CurrentImage();
  const PxRect at = OnForm(o);
  if (image) {
    wl_surface_attach(s, image->Image().Buffer(), 0, 0);
    wl_surface_set_buffer_scale(s, density_);
    const PxRect part = Intersect(at, {0, 0, image->WidthPx() / density_, image->HeightPx() / density_});
    if (!part.Empty())
      wp_viewport_set_source(o.viewport.get(), wl_fixed_from_int(part.x), wl_fixed_from_int(part.y),
                             wl_fixed_from_int(part.w), wl_fixed_from_int(part.h));
  } else {
    wl_surface_attach(s, back_->Buffer(), 0, 0);
    wl_surface_set_buffer_scale(s, 1);
    wp_viewport_set_source(o.viewport.get(), wl_fixed_from_int(-1), wl_fixed_from_int(-1),
                           wl_fixed_from_int(-1), wl_fixed_from_int(-1));
  }
  wp_viewport_set_destination(o.viewport.get(), at.w, at.h);
  wl_surface_damage_buffer(s, 0, 0, INT32_MAX, INT32_MAX);
  o.cover_dirty = false;
  o.mapped = true;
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
