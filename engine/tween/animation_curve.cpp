/*
 * Keeps keyframes in time order and reads an interpolated value between them. Both key-taking
 * constructors sort once and add_key inserts in place, so evaluate can binary-search without
 * sorting; code that changes keys_ has to keep that order. evaluate settles empty, NaN and
 * out-of-range input first, then blends the two keys around the time.
 */
#include "engine/tween/animation_curve.h"

#include <algorithm>
#include <cmath>

namespace engine {

AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> keys) : keys_(keys) { sort_keys(); }

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) { sort_keys(); }

void AnimationCurve::sort_keys() {
  // Stable, so keys sharing a time keep their given order.
  std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::linear(float t0, float v0, float t1, float v1) {
  // Equal times would divide by zero, so the slope falls back to 0.
  float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
  return AnimationCurve{{t0, v0, 0, slope}, {t1, v1, slope, 0}};
}

AnimationCurve AnimationCurve::ease_in_out(float t0, float v0, float t1, float v1) {
  return AnimationCurve{{t0, v0, 0, 0}, {t1, v1, 0, 0}};
}

AnimationCurve AnimationCurve::constant(float value) { return AnimationCurve{{0, value, 0, 0}}; }

std::size_t AnimationCurve::add_key(Keyframe key) {
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                             [](const Keyframe& k, float t) { return k.time < t; });
  if (it != keys_.end() && it->time == key.time) {
    *it = key;
  } else {
    it = keys_.insert(it, key);
  }
  return static_cast<std::size_t>(it - keys_.begin());
}

float AnimationCurve::evaluate(float time) const {
  if (keys_.empty()) return 0;
  // NaN fails both range tests below and would send upper_bound to end(), making *hi read past the
  // last key.
  if (std::isnan(time)) return keys_.front().value;
  if (time <= keys_.front().time) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;

  // First key strictly after `time`; its predecessor starts the segment.
  auto hi = std::upper_bound(keys_.begin(), keys_.end(), time,
                             [](float t, const Keyframe& k) { return t < k.time; });
  const Keyframe& k0 = *(hi - 1);
  const Keyframe& k1 = *hi;
  float length = k1.time - k0.time;
  if (length <= 0) return k1.value;
  float m0 = k0.out_tangent;
  float m1 = k1.in_tangent;
  if (!std::isfinite(m0) || !std::isfinite(m1)) return k0.value;

  float s = (time - k0.time) / length;
  float s2 = s * s;
  float s3 = s2 * s;
  float h00 = 2 * s3 - 3 * s2 + 1;
  float h10 = s3 - 2 * s2 + s;
  float h01 = -2 * s3 + 3 * s2;
  float h11 = s3 - s2;
  // Halfway, s = 0.5 gives h00 = h01 = 0.5, h10 = 0.125 and h11 = -0.125, so equal tangents cancel
  // and the result is the plain average.
  return h00 * k0.value + h10 * length * m0 + h01 * k1.value + h11 * length * m1;
}

}  // namespace engine
