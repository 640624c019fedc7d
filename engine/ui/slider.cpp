/*
 * Keeps a slider's value within its limits and moves the fill and handle anchors to match a new
 * value. Pointer events become a fraction in follow(), and this and the value and limit setters
 * lead to assign(), which fits the value, places the parts and then notifies.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/clone_map.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

float Slider::fit(float v) const {
  if (!std::isfinite(v)) v = min_;
  // The setters do not force the minimum below the maximum, so the limits are ordered here, as
  // std::clamp requires.
  float lo = std::min(min_, max_), hi = std::max(min_, max_);
  v = std::clamp(v, lo, hi);
  if (whole_) v = std::round(v);
  return v;
}

float Slider::normalized_value() const {
  if (max_ == min_) return 0;
  // Also works with swapped limits: from 10 to 0, a value of 8 gives -2 / -10 = 0.2.
  return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}

void Slider::assign(float v, bool notify) {
  float fitted = fit(v);
  if (fitted == value_) return;
  value_ = fitted;
  // Parts are placed before listeners run, so listeners find them at the new value.
  place_parts();
  if (!notify) return;
  // A listener may change the list or set the value again; the copy and `fitted` stay the same for
  // the whole round.
  std::vector<std::function<void(float)>> copy = on_value_changed;
  for (auto& f : copy) {
    if (!f) continue;
    try {
      f(fitted);
    } catch (const std::exception& e) {
      log::error("slider listener threw: {}", e.what());
    }
  }
}

void Slider::set_value(float v) { assign(v, true); }
void Slider::set_value_without_notify(float v) { assign(v, false); }
void Slider::set_normalized_value(float t) { set_value(min_ + (max_ - min_) * std::clamp(t, 0.0f, 1.0f)); }

void Slider::set_min_value(float v) {
  if (!std::isfinite(v)) return;
  min_ = v;
  set_value(value_);
}

void Slider::set_max_value(float v) {
  if (!std::isfinite(v)) return;
  max_ = v;
  set_value(value_);
}

void Slider::set_whole_numbers(bool whole) {
  whole_ = whole;
  set_value(value_);
}

void Slider::follow(const PointerEvent& e) {
  if (!is_interactable()) return;
  auto* rt = object()->get<RectTransform>();
  if (!rt) return;
  Affine2 inverse;
  if (!rt->canvas_matrix().invert(inverse)) return;
  // Taken back through the drawing matrix, so dragging follows a rotated or scaled slider.
  Vec2 p = inverse.apply(e.position);
  Rect r = rt->rect();
  float t = 0;
  switch (direction) {
    // With r.x = 100 and width 200, a press at 150 gives 0.25, or 0.75 from right to left. Points
    // past the ends are clamped in set_normalized_value().
    case Direction::left_to_right: t = r.width > 0 ? (p.x - r.x) / r.width : 0; break;
    case Direction::right_to_left: t = r.width > 0 ? 1 - (p.x - r.x) / r.width : 0; break;
    case Direction::bottom_to_top: t = r.height > 0 ? (p.y - r.y) / r.height : 0; break;
    case Direction::top_to_bottom: t = r.height > 0 ? 1 - (p.y - r.y) / r.height : 0; break;
  }
  set_normalized_value(t);
}

void Slider::place_parts() {
  float t = normalized_value();
  bool horizontal = direction == Direction::left_to_right || direction == Direction::right_to_left;
  bool reversed = direction == Direction::right_to_left || direction == Direction::top_to_bottom;
  if (RectTransform* fill = fill_rect.get()) {
    if (horizontal) {
      // Only the anchors along the slider's axis are written. At t = 0.25 the fill spans 0 to
      // 0.25, or 0.75 to 1 when reversed.
      fill->anchor_min.x = reversed ? 1 - t : 0;
      fill->anchor_max.x = reversed ? 1 : t;
    } else {
      fill->anchor_min.y = reversed ? 1 - t : 0;
      fill->anchor_max.y = reversed ? 1 : t;
    }
  }
  if (RectTransform* handle = handle_rect.get()) {
    float at = reversed ? 1 - t : t;
    if (horizontal) handle->anchor_min.x = handle->anchor_max.x = at;
    else handle->anchor_min.y = handle->anchor_max.y = at;
  }
}

void Slider::remap(const CloneMap& map) {
  fill_rect = map.map(fill_rect);
  handle_rect = map.map(handle_rect);
}

}  // namespace engine::ui
