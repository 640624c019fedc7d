/*
 * Decides whether a control may be used and runs its listeners. Clicks pass through click() or
 * toggle(), which check is_interactable() first, whereas set_is_on() lets code change a toggle
 * that the user cannot.
 */
#include "engine/ui/selectable.h"

#include "engine/core/clone_map.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/ui/fade_group.h"

namespace engine::ui {

bool Selectable::is_interactable() const {
  return interactable && is_active_and_enabled() && group_state(object()).interactable;
}

namespace {
template <class F, class... A>
void call_all(const std::vector<F>& listeners, const char* what, A... args) {
  // A listener may change the list (or destroy the control): call a copy.
  std::vector<F> copy = listeners;
  // An exception from one listener is logged and the rest still run.
  for (const F& f : copy) {
    if (!f) continue;
    try {
      f(args...);
    } catch (const std::exception& e) {
      log::error("{} listener threw: {}", what, e.what());
    }
  }
}
}  // namespace

bool Button::click() {
  if (!is_interactable()) return false;
  call_all(on_click, "button");
  return true;
}

void Toggle::set_is_on(bool on) {
  if (on == is_on_) return;
  // State and checkmark are updated before the listeners, so they see the new state.
  set_is_on_without_notify(on);
  call_all(on_value_changed, "toggle", on);
}

void Toggle::set_is_on_without_notify(bool on) {
  is_on_ = on;
  show();
}

bool Toggle::toggle() {
  if (!is_interactable()) return false;
  set_is_on(!is_on_);
  return true;
}

void Toggle::show() {
  if (Object* mark = checkmark.get()) mark->set_active(is_on_);
}

// Points a cloned toggle's checkmark at what the clone map gives for it.
void Toggle::remap(const CloneMap& map) { checkmark = map.map(checkmark); }

}  // namespace engine::ui
