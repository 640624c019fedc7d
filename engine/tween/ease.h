#pragma once
// Easing functions: map linear progress t in [0, 1] to eased progress (Robert Penner's set).
// Every ease gives 0 at t = 0 and 1 at t = 1; back and elastic overshoot in between.
#include <functional>
#include <optional>
#include <string_view>

namespace engine {

enum class Ease {
  linear,
  in_sine, out_sine, in_out_sine,
  in_quad, out_quad, in_out_quad,
  in_cubic, out_cubic, in_out_cubic,
  in_quart, out_quart, in_out_quart,
  in_quint, out_quint, in_out_quint,
  in_expo, out_expo, in_out_expo,
  in_circ, out_circ, in_out_circ,
  in_back, out_back, in_out_back,
  in_elastic, out_elastic, in_out_elastic,
  in_bounce, out_bounce, in_out_bounce,
};

// The ease every tween starts with.
inline constexpr Ease kDefaultEase = Ease::out_quad;

// Overshoot of the back eases and period (as a fraction of the duration) of the elastic ones.
inline constexpr float kBackOvershoot = 1.70158f;
inline constexpr float kElasticPeriod = 0.3f;

// Eased progress for t; t is clamped to [0, 1].
float evaluate(Ease ease, float t);

// A custom ease (for example an AnimationCurve) maps t in [0, 1] to eased progress.
using EaseFunction = std::function<float(float)>;

std::string_view ease_name(Ease ease);                   // "out_quad"
std::optional<Ease> ease_from_name(std::string_view name);  // inverse of ease_name

}  // namespace engine
