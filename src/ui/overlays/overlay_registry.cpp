#include "ui/overlays/overlay_registry.h"

#include <algorithm>
#include <cstdlib>

namespace zun::ui {

const OverlayRegistry::Slot& OverlayRegistry::find(const std::type_info& type) const {
  const auto it = std::ranges::find(slots_, std::type_index(type), &Slot::type);
  // Asking for an overlay that was never registered is a programming error.
  if (it == slots_.end()) std::abort();
  return *it;
}

void OverlayRegistry::setTheme(const Palette& palette) const {
  for (const Slot& slot : slots_) {
    if (slot.widget) slot.theme(slot.widget, palette);
  }
}

bool OverlayRegistry::modalOpen() const {
  return std::ranges::any_of(slots_, [](const Slot& slot) {
    return slot.input == Input::Modal && slot.widget && slot.widget->isVisible();
  });
}

}  // namespace zun::ui
