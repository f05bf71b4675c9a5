#pragma once

#include <QWidget>
#include <functional>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "ui/look/theme.h"

namespace zun::ui {

// The window's overlays in one list: how each is made (when it is first asked for: most starts
// open none of them), whether it holds the window's input while open, and the palette each wears.
class OverlayRegistry {
 public:
  // A modal overlay (a dialog, the drawer) takes every click and key while it is open; a floating
  // one (a menu, a list, the toasts) leaves the window usable around it.
  enum class Input { Modal, Floating };

  // `palette` answers the palette a newly made overlay wears; `made` runs after each is made.
  OverlayRegistry(std::function<const Palette&()> palette, std::function<void()> made)
      : palette_(std::move(palette)), made_(std::move(made)) {}

  // Registers the overlay of type T; `make` creates it. T has setTheme(const Palette&).
  template <class T, class Make>
  void add(Input input, Make make) {
    slots_.push_back({std::type_index(typeid(T)), input, [make] { return make(); },
                      [](QWidget* widget, const Palette& palette) {
                        static_cast<T*>(widget)->setTheme(palette);
                      }});
  }

  // The overlay of type T, made now if it was not yet.
  template <class T>
  T* get() {
    Slot& slot = find(typeid(T));
    if (!slot.widget) {
      slot.widget = slot.make();
      slot.theme(slot.widget, palette_());
      if (made_) made_();
    }
    return static_cast<T*>(slot.widget);
  }

  // The overlay of type T, or null while it has not been made.
  template <class T>
  T* made() const {
    return static_cast<T*>(find(typeid(T)).widget);
  }

  // Every overlay made so far wears `palette`.
  void setTheme(const Palette& palette) const;
  // Whether a modal overlay is open.
  bool modalOpen() const;

 private:
  struct Slot {
    std::type_index type;
    Input input;
    std::function<QWidget*()> make;
    void (*theme)(QWidget*, const Palette&);
    QWidget* widget = nullptr;
  };
  const Slot& find(const std::type_info& type) const;
  Slot& find(const std::type_info& type) {
    return const_cast<Slot&>(std::as_const(*this).find(type));
  }

  std::function<const Palette&()> palette_;
  std::function<void()> made_;
  std::vector<Slot> slots_;
};

}  // namespace zun::ui
