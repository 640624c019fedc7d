#pragma once
// Ready-made tweens of UI elements. Each is bound to the element's object (dies with it), tagged
// with the element itself (kill_tweens_of(group) stops exactly its tweens) and does nothing once
// the element has been removed.
#include "engine/core/math.h"
#include "engine/tween/tween.h"

namespace engine::ui {

class FadeGroup;
class Image;
class Label;
class RectTransform;

// Opacity.
Tween tween_fade(FadeGroup* group, float alpha, float seconds);
Tween tween_fade(Image* image, float alpha, float seconds);
Tween tween_fade(Label* label, float alpha, float seconds);
// Whole colour.
Tween tween_color(Image* image, Color color, float seconds);
Tween tween_color(Label* label, Color color, float seconds);
Tween tween_fill(Image* image, float fill_amount, float seconds);

// Anchored position (both axes / one), and size (size_delta).
Tween tween_anchor_pos(RectTransform* rect, Vec2 end, float seconds);
Tween tween_anchor_pos_x(RectTransform* rect, float end, float seconds);
Tween tween_anchor_pos_y(RectTransform* rect, float end, float seconds);
Tween tween_size(RectTransform* rect, Vec2 size_delta, float seconds);

// Jumps the anchored position to `end` with `jumps` hops of `height` (canvas units, upwards) on
// top of the straight move; `snapping` rounds the positions to whole units.
Tween tween_anchor_jump(RectTransform* rect, Vec2 end, float height, int jumps, float seconds, bool snapping = false);
// Shakes the anchored position (see tween_shake_position).
Tween tween_shake_anchor_pos(RectTransform* rect, float seconds, Vec2 strength, int vibrato = 10,
                             float randomness = 90, bool fade_out = true);

}  // namespace engine::ui
