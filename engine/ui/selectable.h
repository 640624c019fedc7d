#pragma once
// Controls that take pointer input and obey `interactable` (their own and their fade groups').
#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/pointer.h"

namespace engine::ui {

class Selectable : public Component, public PointerHandler {
 public:
  bool interactable = true;
  // Multiplies the control's graphics while it cannot be used (for the renderer).
  Color disabled_tint{0.784f, 0.784f, 0.784f, 0.5f};

  // Its own switch, active and enabled, and no fade group above forbids it.
  bool is_interactable() const;
};

class Button : public ComponentOf<Button, Selectable> {
 public:
  std::vector<std::function<void()>> on_click;

  void add_listener(std::function<void()> f) {
    if (f) on_click.push_back(std::move(f));
  }
  // Runs the click listeners, in order, only when the button can be used. Returns whether it ran.
  bool click();

  void on_pointer_click(const PointerEvent&) override { click(); }
};

class Toggle : public ComponentOf<Toggle, Selectable> {
 public:
  std::vector<std::function<void(bool)>> on_value_changed;
  // Shown while on (optional).
  WeakRef<Object> checkmark;

  bool is_on() const { return is_on_; }
  // Notifies when the state changes.
  void set_is_on(bool on);
  void set_is_on_without_notify(bool on);
  // What a click does: flips the state when the toggle can be used.
  bool toggle();

  void on_pointer_click(const PointerEvent&) override { toggle(); }
  void on_enable() override { show(); }
  void remap(const CloneMap& map) override;

 private:
  void show();
  bool is_on_ = false;
};

}  // namespace engine::ui
