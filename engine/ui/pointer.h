#pragma once
// Pointer input for the UI: presses (mouse or any touch finger) at a canvas position go to the
// top-most UI element under them that takes input.
//
// Hit-testing walks the enabled root canvases from the top one down; inside a canvas later siblings
// are drawn over earlier ones and children over their parent. An element takes a press when it is
// active, has a RectTransform containing the point, is not under a fade group with
// blocks_raycasts off, and has a Graphic with raycast_target set or a PointerHandler component.
// The press then goes to the nearest object at or above it with an enabled PointerHandler
// component (every such component of that object is called); a raycast graphic with no handler
// above it swallows the press. The release goes to whatever took the press, wherever it happens; a
// click follows when the release is over the same handler object.
#include <map>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/weak_ref.h"

namespace engine {
class Object;
class Component;
}  // namespace engine

namespace engine::ui {

struct PointerEvent {
  int pointer_id = 0;
  Vec2 position;         // canvas units (y up)
  Vec2 screen_position;  // screen pixels, bottom-left origin (for cameras)
  Vec2 press_position;   // where this pointer went down, canvas units
};

// Implemented by components that take pointer input (derive from both Component and this).
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void on_pointer_down(const PointerEvent&) {}
  virtual void on_pointer_up(const PointerEvent&) {}
  // Moves of a pressed pointer, to the handler that took the press.
  virtual void on_pointer_drag(const PointerEvent&) {}
  // Release over the same handler object that took the press.
  virtual void on_pointer_click(const PointerEvent&) {}
};

// The top-most element taking presses at a canvas point (before bubbling up to a handler), or null.
Object* hit_test(Vec2 canvas_position);
// Every element containing the point that would take a press, top-most first.
std::vector<Object*> hit_test_all(Vec2 canvas_position);
// The object whose handlers a press at the point would reach, or null.
Object* pointer_target_at(Vec2 canvas_position);

class PointerDispatcher {
 public:
  void pointer_down(Vec2 canvas_position, int pointer_id = 0);
  void pointer_up(Vec2 canvas_position, int pointer_id = 0);
  void pointer_move(Vec2 canvas_position, int pointer_id = 0);
  // The same, from window pixels (top-down), through screen().
  void window_pointer_down(Vec2 window_px, int pointer_id = 0);
  void window_pointer_up(Vec2 window_px, int pointer_id = 0);
  void window_pointer_move(Vec2 window_px, int pointer_id = 0);
  // Releases the pointer without a click (a touch the system took away, going to the background).
  void cancel(int pointer_id);
  void cancel_all();

  bool is_pressed(int pointer_id) const { return presses_.count(pointer_id) != 0; }
  // The handler object the pointer's press went to (null when none, or when it has gone).
  Object* pressed_target(int pointer_id) const;
  std::size_t pressed_count() const { return presses_.size(); }

 private:
  struct Press {
    WeakRef<Object> target;  // handler object; empty when the press hit nothing that handles it
    Vec2 position;
  };
  void release(int pointer_id, Vec2 position, bool allow_click);
  std::map<int, Press> presses_;
};

// The running dispatcher (the platform feeds it).
PointerDispatcher& pointer_dispatcher();

// Calls `f(handler)` on every enabled PointerHandler component of `object`, stopping if the object
// goes away or is switched off meanwhile.
template <class F>
void for_each_handler(Object* object, F&& f);

}  // namespace engine::ui

#include "engine/core/object.h"

namespace engine::ui {

template <class F>
void for_each_handler(Object* object, F&& f) {
  if (!object) return;
  std::vector<WeakRef<Component>> found;
  for (const auto& c : object->components())
    if (c->enabled() && dynamic_cast<PointerHandler*>(c.get())) found.emplace_back(c.get());
  WeakRef<Object> owner(object);
  for (const WeakRef<Component>& ref : found) {
    Component* c = ref.get();
    if (!owner || !owner->active_in_hierarchy()) return;
    if (!c || !c->enabled()) continue;
    f(*dynamic_cast<PointerHandler*>(c));
  }
}

}  // namespace engine::ui
