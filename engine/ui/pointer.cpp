/*
 * Finds which UI element lies under a canvas point and drives the press, drag, release and click
 * calls on its handlers. A point goes through hits(), which walks the root canvases and lets
 * collect() descend each tree, and handler_of() then climbs from the hit to an object with a
 * handler. PointerDispatcher keeps one Press per pointer id, made on the way down and removed by
 * release(), which both ordinary releases and cancels go through. Handlers may change or destroy
 * the tree, so targets are held weakly and checked again after calls that can run outside code.
 */
#include "engine/ui/pointer.h"

#include "engine/core/object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"

namespace engine::ui {
namespace {

bool has_handler(const Object* o) {
  for (const auto& c : o->components())
    if (c->enabled() && dynamic_cast<PointerHandler*>(c.get())) return true;
  return false;
}

// An enabled handler is enough without any graphic, so an invisible area can take presses. A
// graphic counts only while it is enabled and its raycast_target is set.
bool takes_presses(const Object* o) {
  if (has_handler(o)) return true;
  for (const auto& c : o->components()) {
    auto* g = dynamic_cast<Graphic*>(c.get());
    if (g && g->enabled() && g->raycast_target) return true;
  }
  return false;
}

// Collects the elements containing `p` in `o`'s subtree, top-most first (children are drawn over
// their parent, later siblings over earlier ones). Stops at the first one unless `all`. The parent's
// rectangle and drawing matrix are carried down so each element is placed once.
struct Frame {
  GroupState groups;
  Rect rect;
  Affine2 matrix;
};

bool collect(Object* o, const Frame& above, Vec2 p, bool all, std::vector<Object*>& out) {
  if (!o->active_in_hierarchy()) return false;
  // Without a RectTransform the parent's rectangle and matrix pass through unchanged, so the
  // children are placed as if this object were not there.
  Frame here = above;
  here.groups = apply_group(above.groups, o->get<FadeGroup>());
  auto* rt = o->get<RectTransform>();
  if (rt) {
    here.rect = rt->rect_in(above.rect);
    here.matrix = above.matrix * rt->local_matrix_for(here.rect);
  }
  const auto& kids = o->children();
  // Children go before the object itself and from last to first, which puts the output in
  // top-most-first order. They are tried even when the point is outside this object's rectangle,
  // since nothing clips them to it.
  for (std::size_t i = kids.size(); i-- > 0;)
    if (collect(kids[i], here, p, all, out) && !all) return true;
  // This comes after the children because it concerns this object alone: a disabled RectTransform
  // or a plain container is not hit but still places its children.
  if (!here.groups.blocks_raycasts || !rt || !rt->enabled() || !takes_presses(o)) return false;
  Affine2 inverse;
  // The rectangle is unscaled and unrotated, so the point is taken back through the drawing matrix
  // before the test. A matrix with no inverse, as with zero scale, cannot be hit.
  if (!here.matrix.invert(inverse) || !here.rect.contains(inverse.apply(p))) return false;
  out.push_back(o);
  return true;
}

std::vector<Object*> hits(Vec2 p, bool all) {
  std::vector<Object*> out;
  std::vector<Canvas*> roots = Canvas::active_roots();
  for (std::size_t i = roots.size(); i-- > 0;) {
    Object* root = roots[i]->object();
    // Groups above the canvas object still count.
    Frame top{root->parent() ? group_state(root->parent()) : GroupState{}, roots[i]->rect(), Affine2{}};
    if (collect(root, top, p, all, out) && !all) break;
  }
  return out;
}

Object* handler_of(Object* hit) {
  for (Object* o = hit; o; o = o->parent())
    if (has_handler(o)) return o;
  return nullptr;
}

PointerEvent make_event(int id, Vec2 position, Vec2 press_position) {
  return PointerEvent{id, position, screen().canvas_to_screen(position), press_position};
}

}  // namespace

Object* hit_test(Vec2 canvas_position) {
  std::vector<Object*> found = hits(canvas_position, false);
  return found.empty() ? nullptr : found.front();
}

std::vector<Object*> hit_test_all(Vec2 canvas_position) { return hits(canvas_position, true); }

Object* pointer_target_at(Vec2 canvas_position) { return handler_of(hit_test(canvas_position)); }

void PointerDispatcher::pointer_down(Vec2 position, int pointer_id) {
  // A second press with the same id first ends the old one without a click, so its target still
  // gets its on_pointer_up.
  if (presses_.count(pointer_id)) release(pointer_id, position, false);
  WeakRef<Object> hit(pointer_target_at(position));
  // A press anywhere but on the field being edited ends its edit (its listeners may change the tree).
  if (InputField* editing = focused_input_field(); editing && editing->object() != hit.get()) editing->end_edit();
  Object* target = hit.get();
  // Ending the edit may have switched the target off; if it was destroyed, the weak reference has
  // already given null.
  if (target && !target->active_in_hierarchy()) target = nullptr;
  // The press is recorded even without a target, so is_pressed() holds until the release.
  presses_[pointer_id] = Press{WeakRef<Object>(target), position};
  if (!target) return;
  PointerEvent e = make_event(pointer_id, position, position);
  for_each_handler(target, [&](PointerHandler& h) { h.on_pointer_down(e); });
}

void PointerDispatcher::pointer_move(Vec2 position, int pointer_id) {
  auto it = presses_.find(pointer_id);
  if (it == presses_.end()) return;
  Object* target = it->second.target.get();
  if (!target || !target->active_in_hierarchy()) return;
  // The event is built before any handler runs, as a handler may erase the entry behind `it`.
  PointerEvent e = make_event(pointer_id, position, it->second.position);
  for_each_handler(target, [&](PointerHandler& h) { h.on_pointer_drag(e); });
}

void PointerDispatcher::pointer_up(Vec2 position, int pointer_id) { release(pointer_id, position, true); }

void PointerDispatcher::release(int pointer_id, Vec2 position, bool allow_click) {
  auto it = presses_.find(pointer_id);
  if (it == presses_.end()) return;
  // Copied and erased before the handlers run, so they see the pointer as released and may start a
  // new press with the same id.
  Press press = it->second;
  presses_.erase(it);
  Object* target = press.target.get();
  if (!target || !target->active_in_hierarchy()) return;
  PointerEvent e = make_event(pointer_id, position, press.position);
  WeakRef<Object> keep(target);
  for_each_handler(target, [&](PointerHandler& h) { h.on_pointer_up(e); });
  target = keep.get();
  if (!allow_click || !target || !target->active_in_hierarchy()) return;
  // Looked up after the up handlers, so their changes to the tree count. Handler objects are
  // compared, so pressing a button's label and releasing on its background still clicks.
  if (pointer_target_at(position) != target) return;
  for_each_handler(target, [&](PointerHandler& h) { h.on_pointer_click(e); });
}

void PointerDispatcher::window_pointer_down(Vec2 px, int id) { pointer_down(screen().window_to_canvas(px), id); }
void PointerDispatcher::window_pointer_up(Vec2 px, int id) { pointer_up(screen().window_to_canvas(px), id); }
void PointerDispatcher::window_pointer_move(Vec2 px, int id) { pointer_move(screen().window_to_canvas(px), id); }

void PointerDispatcher::cancel(int pointer_id) {
  auto it = presses_.find(pointer_id);
  if (it == presses_.end()) return;
  // A cancel brings no position of its own, so handlers get the press position.
  release(pointer_id, it->second.position, false);
}

// Starts from the first entry each round, since release() erases it and handlers may change the
// map.
void PointerDispatcher::cancel_all() {
  while (!presses_.empty()) cancel(presses_.begin()->first);
}

Object* PointerDispatcher::pressed_target(int pointer_id) const {
  auto it = presses_.find(pointer_id);
  return it == presses_.end() ? nullptr : it->second.target.get();
}

PointerDispatcher& pointer_dispatcher() {
  static PointerDispatcher d;
  return d;
}

}  // namespace engine::ui
