/*
 * Turns linear progress into eased progress and converts eases to and from text names. evaluate
 * clamps its input, then picks a formula; many are built from one in-curve through out_of, which
 * mirrors it, and in_out_of, which joins a half-size copy to its mirror image. kNames is the
 * single table behind both name lookups, so a new ease needs a case in evaluate and a row there.
 */
#include "engine/tween/ease.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/math.h"

namespace engine {
namespace {

// Four parabolas of equal steepness, each shifted to its own lowest point. They meet at height 1:
// n equals d * d, so the first reaches 1 at t = 1 / d, where the second starts at 0.25 + 0.75. At
// t = 1 the last gives 0.015625 + 0.984375 = 1.
float out_bounce(float t) {
  constexpr float n = 7.5625f;
  constexpr float d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) { t -= 1.5f / d; return n * t * t + 0.75f; }
  if (t < 2.5f / d) { t -= 2.25f / d; return n * t * t + 0.9375f; }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// Shapes an in-ease `f` into the other two forms.
template <class F>
float out_of(F f, float t) { return 1 - f(1 - t); }
template <class F>
float in_out_of(F f, float t) { return t < 0.5f ? f(2 * t) / 2 : 1 - f(2 - 2 * t) / 2; }

float in_sine(float t) { return 1 - std::cos(t * kPi / 2); }
float in_quad(float t) { return t * t; }
float in_cubic(float t) { return t * t * t; }
float in_quart(float t) { return t * t * t * t; }
float in_quint(float t) { return t * t * t * t * t; }
// The power is still about 0.001 at t = 0, so the start is set to 0 outright.
float in_expo(float t) { return t <= 0 ? 0 : std::pow(2.0f, 10 * t - 10); }
float in_circ(float t) { return 1 - std::sqrt(std::max(0.0f, 1 - t * t)); }
float in_back(float t) { return (kBackOvershoot + 1) * t * t * t - kBackOvershoot * t * t; }
float in_elastic(float t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // The quarter-period shift puts the sine at -1 when t = 1, so the growing swing arrives at 1.
  return -std::pow(2.0f, 10 * t - 10) * std::sin((t - 1 - kElasticPeriod / 4) * (2 * kPi) / kElasticPeriod);
}
float in_bounce(float t) { return 1 - out_bounce(1 - t); }

// The in-out back and elastic forms scale their overshoot as the classic formulas do.
float in_out_back(float t) {
  constexpr float c = kBackOvershoot * 1.525f;
  if (t < 0.5f) return (2 * t) * (2 * t) * ((c + 1) * 2 * t - c) / 2;
  float u = 2 * t - 2;
  return (u * u * ((c + 1) * u + c) + 2) / 2;
}
float in_out_elastic(float t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // The in-out form stretches the period by 1.5, as the classic formula does.
  constexpr float c5 = (2 * kPi) / (kElasticPeriod * 1.5f * 10);
  // At t = 0.5 the sine's argument is -1.125 * c5, a quarter turn back, so both branches give 0.5
  // and join without a step.
  if (t < 0.5f) return -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * c5)) / 2;
  return (std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * c5)) / 2 + 1;
}

}  // namespace

float evaluate(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::linear: return t;
    case Ease::in_sine: return in_sine(t);
    case Ease::out_sine: return std::sin(t * kPi / 2);
    case Ease::in_out_sine: return -(std::cos(kPi * t) - 1) / 2;
    case Ease::in_quad: return in_quad(t);
    case Ease::out_quad: return out_of(in_quad, t);
    case Ease::in_out_quad: return in_out_of(in_quad, t);
    case Ease::in_cubic: return in_cubic(t);
    case Ease::out_cubic: return out_of(in_cubic, t);
    case Ease::in_out_cubic: return in_out_of(in_cubic, t);
    case Ease::in_quart: return in_quart(t);
    case Ease::out_quart: return out_of(in_quart, t);
    case Ease::in_out_quart: return in_out_of(in_quart, t);
    case Ease::in_quint: return in_quint(t);
    case Ease::out_quint: return out_of(in_quint, t);
    case Ease::in_out_quint: return in_out_of(in_quint, t);
    case Ease::in_expo: return in_expo(t);
    // Same curve as out_of(in_expo, t), written directly; without the test, t = 1 would stop at
    // about 0.999.
    case Ease::out_expo: return t >= 1 ? 1 : 1 - std::pow(2.0f, -10 * t);
    case Ease::in_out_expo:
      if (t <= 0) return 0;
      if (t >= 1) return 1;
      return in_out_of(in_expo, t);
    case Ease::in_circ: return in_circ(t);
    case Ease::out_circ: return out_of(in_circ, t);
    case Ease::in_out_circ: return in_out_of(in_circ, t);
    case Ease::in_back: return in_back(t);
    case Ease::out_back: return out_of(in_back, t);
    case Ease::in_out_back: return in_out_back(t);
    case Ease::in_elastic: return in_elastic(t);
    case Ease::out_elastic: return out_of(in_elastic, t);
    case Ease::in_out_elastic: return in_out_elastic(t);
    case Ease::in_bounce: return in_bounce(t);
    case Ease::out_bounce: return out_bounce(t);
    case Ease::in_out_bounce: return in_out_of(in_bounce, t);
  }
  // Reached only by a value that is none of the enumerators; it is treated as linear.
  return t;
}

namespace {
struct Named { Ease ease; std::string_view name; };
constexpr std::array<Named, 31> kNames{{
    {Ease::linear, "linear"},
    {Ease::in_sine, "in_sine"}, {Ease::out_sine, "out_sine"}, {Ease::in_out_sine, "in_out_sine"},
    {Ease::in_quad, "in_quad"}, {Ease::out_quad, "out_quad"}, {Ease::in_out_quad, "in_out_quad"},
    {Ease::in_cubic, "in_cubic"}, {Ease::out_cubic, "out_cubic"}, {Ease::in_out_cubic, "in_out_cubic"},
    {Ease::in_quart, "in_quart"}, {Ease::out_quart, "out_quart"}, {Ease::in_out_quart, "in_out_quart"},
    {Ease::in_quint, "in_quint"}, {Ease::out_quint, "out_quint"}, {Ease::in_out_quint, "in_out_quint"},
    {Ease::in_expo, "in_expo"}, {Ease::out_expo, "out_expo"}, {Ease::in_out_expo, "in_out_expo"},
    {Ease::in_circ, "in_circ"}, {Ease::out_circ, "out_circ"}, {Ease::in_out_circ, "in_out_circ"},
    {Ease::in_back, "in_back"}, {Ease::out_back, "out_back"}, {Ease::in_out_back, "in_out_back"},
    {Ease::in_elastic, "in_elastic"}, {Ease::out_elastic, "out_elastic"}, {Ease::in_out_elastic, "in_out_elastic"},
    {Ease::in_bounce, "in_bounce"}, {Ease::out_bounce, "out_bounce"}, {Ease::in_out_bounce, "in_out_bounce"},
}};
}  // namespace

std::string_view ease_name(Ease ease) {
  for (const Named& n : kNames)
    if (n.ease == ease) return n.name;
  // An ease missing from kNames would be reported as linear too, so enum and table must stay in
  // step.
  return "linear";
}

std::optional<Ease> ease_from_name(std::string_view name) {
  for (const Named& n : kNames)
    if (n.name == name) return n.ease;
  // The match is exact and case-sensitive; an unknown name is left for the caller to handle.
  return std::nullopt;
}

}  // namespace engine
