/*
 * Fills a control array with picture boxes on one form, each loaded element starting from the
 * template's settings but hidden and disabled.
 */
#include "forms/picture_box.h"

namespace tb {

ControlArray::ControlArray(BoxHost& toolkit, Form& parent, int template_index,
                           const PictureBoxSettings& design)
    : toolkit_(toolkit), parent_(parent), template_index_(template_index) {
  // With template index 2 this makes three slots, and only the last gets a box.
  elements_.resize(static_cast<std::size_t>(template_index) + 1);
  elements_.back() = toolkit_.CreatePictureBox(parent_, design);
}

void ControlArray::Load(int index) {
  const auto slot = static_cast<std::size_t>(index);
  if (slot >= elements_.size()) elements_.resize(slot + 1);
  PictureBoxSettings settings = (*this)[template_index_].Settings();
  settings.visible = false;
  settings.enabled = false;
  elements_[slot] = toolkit_.CreatePictureBox(parent_, settings);
}

}  // namespace tb
