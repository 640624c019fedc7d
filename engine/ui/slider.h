#pragma once
// A slider: a value between a minimum and a maximum, set by pressing or dragging along the
// slider's rectangle, optionally in whole-number steps.
#include <functional>
#include <vector>

#include "engine/core/weak_ref.h"
#include "engine/ui/selectable.h"

namespace engine::ui {

class RectTransform;

class Slider : public ComponentOf<Slider, Selectable> {
 public:
  enum class Direction { left_to_right, right_to_left, bottom_to_top, top_to_bottom };

  Direction direction = Direction::left_to_right;
  std::vector<std::function<void(float)>> on_value_changed;
  // Optional parts the slider keeps placed for the renderer: the fill stretches from the start to
  // the value, the handle's anchors sit at the value.
  WeakRef<RectTransform> fill_rect;
  WeakRef<RectTransform> handle_rect;

  float min_value() const { return min_; }
  float max_value() const { return max_; }
  bool whole_numbers() const { return whole_; }
  float value() const { return value_; }
  // 0 at the minimum, 1 at the maximum.
  float normalized_value() const;

  // Each re-fits the value (clamped, rounded in whole-number mode) and notifies if it changed.
  void set_min_value(float v);
  void set_max_value(float v);
  void set_whole_numbers(bool whole);
  void set_value(float v);
  void set_normalized_value(float t);
  void set_value_without_notify(float v);

  void on_pointer_down(const PointerEvent& e) override { follow(e); }
  void on_pointer_drag(const PointerEvent& e) override { follow(e); }
  void on_enable() override { place_parts(); }
  void remap(const CloneMap& map) override;

 private:
  float fit(float v) const;
  void assign(float v, bool notify);
  void follow(const PointerEvent& e);
  void place_parts();
  float min_ = 0;
  float max_ = 1;
  bool whole_ = false;
  float value_ = 0;
};

}  // namespace engine::ui
