/*
 * Builds tweens for fields of UI components. Simple fields go through field_tween(), which wraps a
 * read and a write function around a weak reference and hands them to the value tween. Jump and
 * shake follow their own motion, so they launch a motion core directly with the anchored-position
 * getter and setter. Every path refuses a null element with a warning and returns an empty Tween,
 * so callers need no check of their own.
 */
#include "engine/ui/ui_tweens.h"

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/tween/motion_cores.h"
#include "engine/tween/value_tween.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {
namespace {

// Getter and setter of one field of a component, harmless once the component is gone.
template <class C, class T, class Read, class Write>
Tween field_tween(C* c, const char* what, Read read, Write write, T end, float seconds) {
  if (!c) {
    log::warn("{}: no element given; the tween does nothing", what);
    return Tween();
  }
  // The tween can outlive the component, so both functions hold a weak reference and look the
  // component up on each call instead of keeping `c`.
  WeakRef<C> ref(c);
  std::function<T()> get = [ref, read]() -> T {
    C* p = ref.get();
    // Once the component is gone a read gives a default value, and the setter below writes
    // nothing.
    return p ? read(*p) : T{};
  };
  std::function<void(const T&)> set = [ref, write](const T& v) {
    if (C* p = ref.get()) write(*p, v);
  };
  return detail::make_value_tween<T>(c->object(), c, std::move(get), std::move(set), end, seconds);
}

template <class G>
Tween fade_graphic(G* g, const char* what, float alpha, float seconds) {
  // Writes alpha alone and leaves red, green and blue to whatever else sets them.
  return field_tween<G, float>(
      g, what, [](G& x) { return x.color.a; }, [](G& x, float v) { x.color.a = v; }, alpha, seconds);
}

template <class G>
Tween color_graphic(G* g, const char* what, Color color, float seconds) {
  // Writes the whole colour, alpha included, so it competes with a fade running on the same
  // element.
  return field_tween<G, Color>(
      g, what, [](G& x) { return x.color; }, [](G& x, Color v) { x.color = v; }, color, seconds);
}

template <class T>
std::function<T()> anchored_getter(WeakRef<RectTransform> ref) {
  // Holds the weak reference by value, so the returned function does not depend on the caller's
  // locals.
  return [ref]() -> T {
    RectTransform* r = ref.get();
    return r ? r->anchored_position : Vec2{};
  };
}
std::function<void(const Vec2&)> anchored_setter(WeakRef<RectTransform> ref) {
  return [ref](const Vec2& v) {
    if (RectTransform* r = ref.get()) r->anchored_position = v;
  };
}

}  // namespace

Tween tween_fade(FadeGroup* group, float alpha, float seconds) {
  return field_tween<FadeGroup, float>(
      group, "tween_fade", [](FadeGroup& g) { return g.alpha; }, [](FadeGroup& g, float v) { g.alpha = v; }, alpha,
      seconds);
}
Tween tween_fade(Image* image, float alpha, float seconds) { return fade_graphic(image, "tween_fade", alpha, seconds); }
Tween tween_fade(Label* label, float alpha, float seconds) { return fade_graphic(label, "tween_fade", alpha, seconds); }
Tween tween_color(Image* image, Color color, float seconds) {
  return color_graphic(image, "tween_color", color, seconds);
}
Tween tween_color(Label* label, Color color, float seconds) {
  return color_graphic(label, "tween_color", color, seconds);
}
Tween tween_fill(Image* image, float fill_amount, float seconds) {
  // The end value is passed on as given; no range is applied here.
  return field_tween<Image, float>(
      image, "tween_fill", [](Image& i) { return i.fill_amount; }, [](Image& i, float v) { i.fill_amount = v; },
      fill_amount, seconds);
}

Tween tween_anchor_pos(RectTransform* rect, Vec2 end, float seconds) {
  // Reads and writes both coordinates, so it competes with the single-axis tweens below on the
  // same element.
  return field_tween<RectTransform, Vec2>(
      rect, "tween_anchor_pos", [](RectTransform& r) { return r.anchored_position; },
      [](RectTransform& r, Vec2 v) { r.anchored_position = v; }, end, seconds);
}
Tween tween_anchor_pos_x(RectTransform* rect, float end, float seconds) {
  // Touches x only, so it can run beside tween_anchor_pos_y() on the same element, each with its
  // own time and end.
  return field_tween<RectTransform, float>(
      rect, "tween_anchor_pos_x", [](RectTransform& r) { return r.anchored_position.x; },
      [](RectTransform& r, float v) { r.anchored_position.x = v; }, end, seconds);
}
Tween tween_anchor_pos_y(RectTransform* rect, float end, float seconds) {
  return field_tween<RectTransform, float>(
      rect, "tween_anchor_pos_y", [](RectTransform& r) { return r.anchored_position.y; },
      [](RectTransform& r, float v) { r.anchored_position.y = v; }, end, seconds);
}
Tween tween_size(RectTransform* rect, Vec2 size_delta, float seconds) {
  // Animates size_delta, not the final size: where the anchor box is 200 wide, an end of 50 gives
  // a rectangle 250 wide. The two are equal only when the anchors coincide.
  return field_tween<RectTransform, Vec2>(
      rect, "tween_size", [](RectTransform& r) { return r.size_delta; },
      [](RectTransform& r, Vec2 v) { r.size_delta = v; }, size_delta, seconds);
}

Tween tween_anchor_jump(RectTransform* rect, Vec2 end, float height, int jumps, float seconds, bool snapping) {
  if (!rect) {
    log::warn("tween_anchor_jump: no element given; the tween does nothing");
    return Tween();
  }
  WeakRef<RectTransform> ref(rect);
  // The getter and setter share the same weak reference, so the jump stops moving anything once
  // the element is destroyed.
  return detail::launch<detail::JumpCore<Vec2>>(rect->object(), rect, seconds, anchored_getter<Vec2>(ref),
                                                anchored_setter(ref), end, height, jumps, snapping);
}

Tween tween_shake_anchor_pos(RectTransform* rect, float seconds, Vec2 strength, int vibrato, float randomness,
                             bool fade_out) {
  if (!rect) {
    log::warn("tween_shake_anchor_pos: no element given; the tween does nothing");
    return Tween();
  }
  // The shake points are worked out once, at creation, so later changes to the caller's settings
  // have no effect. They come as 3D vectors; z gets no strength and is dropped in the copy below.
  std::vector<Vec3> swings = detail::shake_points(seconds, {strength.x, strength.y, 0}, vibrato, randomness, fade_out);
  std::vector<Vec2> points;
  points.reserve(swings.size());
  for (const Vec3& s : swings) points.push_back({s.x, s.y});
  WeakRef<RectTransform> ref(rect);
  // The same `seconds` goes to shake_points() and to the launch, so the points are made for the
  // time they are played over.
  Tween t = detail::launch<detail::PathOffsetCore<Vec2>>(rect->object(), rect, seconds, anchored_getter<Vec2>(ref),
                                                         anchored_setter(ref), std::move(points));
  // Any fading was already handed to shake_points() through fade_out; a linear ease keeps the
  // tween from bending the timing on top of that.
  t.set_ease(Ease::linear);
  return t;
}

}  // namespace engine::ui
