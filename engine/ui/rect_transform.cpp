/*
 * Turns anchors, pivot, offset and size into a rectangle, and the object's scale and z rotation
 * into a drawing matrix. Nothing is cached: rect() climbs through parent_rect() to a root canvas,
 * and canvas_matrix() climbs the same chain again. Walks down a tree avoid that repeated climb by
 * calling rect_in() and local_matrix_for() with values they already hold.
 */
#include "engine/ui/rect_transform.h"

#include <cmath>

#include "engine/core/object.h"
#include "engine/ui/canvas.h"

namespace engine::ui {

// A turn by a about z has z = sin(a/2) and w = cos(a/2), hence the doubling: z = w = 0.7071 gives
// 2 * 45 = 90 degrees.
float z_angle_degrees(const Quat& q) { return 2 * std::atan2(q.z, q.w) * kRad2Deg; }

namespace {
// The root canvas on this object, when it has one.
const Canvas* own_root_canvas(const Object* o) {
  const Canvas* c = o ? o->get<Canvas>() : nullptr;
  return c && c->is_root() ? c : nullptr;
}
}  // namespace

RectTransform* RectTransform::parent_rect_transform() const {
  const Object* self = object();
  if (!self || own_root_canvas(self)) return nullptr;
  for (const Object* o = self->parent(); o; o = o->parent())
    if (auto* rt = o->get<RectTransform>()) return rt;
  return nullptr;
}

Canvas* RectTransform::canvas() const {
  Canvas* found = nullptr;
  // Each canvas found higher up replaces the last, so the top-most one wins over nested canvases.
  for (const Object* o = object(); o; o = o->parent())
    if (auto* c = o->get<Canvas>()) found = c;
  return found;
}

Rect RectTransform::parent_rect() const {
  if (RectTransform* p = parent_rect_transform()) return p->rect();
  if (Canvas* c = canvas()) return c->rect();
  return {0, 0, kReferenceSize.x, kReferenceSize.y};
}

Rect RectTransform::rect() const {
  if (const Canvas* c = own_root_canvas(object())) return c->rect();
  return rect_in(parent_rect());
}

Rect RectTransform::rect_in(const Rect& p) const {
  if (const Canvas* c = own_root_canvas(object())) return c->rect();
  // Example: parent {0, 0, 200, 100}, both anchors (0.5, 0.5), size_delta (100, 40), pivot (0,
  // 0.5) and anchored_position (10, 0). Both anchor points are (100, 50), the pivot lands on (110,
  // 50), and the result is {110, 30, 100, 40}.
  Vec2 lo = p.min() + mul(p.size(), anchor_min);
  Vec2 hi = p.min() + mul(p.size(), anchor_max);
  Vec2 size = (hi - lo) + size_delta;
  Vec2 pivot_point = lerp(lo, hi, pivot) + anchored_position;
  Vec2 min = pivot_point - mul(size, pivot);
  return {min.x, min.y, size.x, size.y};
}

// The anchor box cancels out of the corner's distance from its anchor, so the parent's rectangle
// is not needed.
Vec2 RectTransform::offset_min() const { return anchored_position - mul(size_delta, pivot); }

Vec2 RectTransform::offset_max() const { return anchored_position + mul(size_delta, Vec2{1 - pivot.x, 1 - pivot.y}); }

void RectTransform::set_offset_min(Vec2 offset) {
  // The upper-right corner must stay put. With pivot 0.5, size_delta 100 and position 0, moving
  // offset_min from -50 to -30 gives size_delta 80 and position 10, and offset_max is still 50.
  Vec2 change = offset - offset_min();
  size_delta -= change;
  anchored_position += mul(change, Vec2{1 - pivot.x, 1 - pivot.y});
}

void RectTransform::set_offset_max(Vec2 offset) {
  Vec2 change = offset - offset_max();
  size_delta += change;
  anchored_position += mul(change, pivot);
}

void RectTransform::set_size(Vec2 size) {
  Rect p = parent_rect();
  // Only the part beyond the anchor box is stored: in a parent 200 wide with anchors 0 and 1, a
  // width of 150 becomes a size_delta.x of -50.
  Vec2 anchor_box = mul(p.size(), anchor_max - anchor_min);
  size_delta = size - anchor_box;
}

void RectTransform::set_width(float width) { set_size({width, height()}); }

void RectTransform::set_height(float height) { set_size({width(), height}); }

void RectTransform::stretch() {
  anchor_min = {0, 0};
  anchor_max = {1, 1};
  anchored_position = {};
  size_delta = {};
}

Vec2 RectTransform::pivot_position() const {
  Rect r = rect();
  return r.min() + mul(r.size(), pivot);
}

void RectTransform::set_pivot_position(Vec2 canvas_point) { anchored_position += canvas_point - pivot_position(); }

Affine2 RectTransform::local_matrix() const { return local_matrix_for(rect()); }

Affine2 RectTransform::local_matrix_for(const Rect& own) const {
  const Object* o = object();
  if (!o || own_root_canvas(o)) return {};
  const Transform& t = o->transform();
  Vec2 s{t.local_scale.x, t.local_scale.y};
  float angle = z_angle_degrees(t.local_rotation);
  if (s.x == 1 && s.y == 1 && std::fabs(angle) < 1e-6f) return {};
  Vec2 p = own.min() + mul(own.size(), pivot);
  // Applied from right to left: the pivot moves to the origin, scale and rotation act there, and
  // it moves back, so the pivot stays fixed.
  return Affine2::translation(p) * Affine2::rotation(angle) * Affine2::scaling(s) * Affine2::translation(Vec2{} - p);
}

Affine2 RectTransform::canvas_matrix() const {
  Affine2 m = local_matrix();
  // Each ancestor multiplies on the left, so a point passes through its own matrix first and the
  // outermost last.
  for (RectTransform* p = parent_rect_transform(); p; p = p->parent_rect_transform()) m = p->local_matrix() * m;
  return m;
}

Quad RectTransform::corners() const {
  Rect r = rect();
  Affine2 m = canvas_matrix();
  return {m.apply({r.x, r.y}), m.apply({r.x, r.y_max()}), m.apply({r.x_max(), r.y_max()}), m.apply({r.x_max(), r.y})};
}

bool RectTransform::contains(Vec2 canvas_point) const {
  Affine2 inverse;
  if (!canvas_matrix().invert(inverse)) return false;
  return rect().contains(inverse.apply(canvas_point));
}

}  // namespace engine::ui
