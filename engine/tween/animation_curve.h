#pragma once
// A float-to-float curve made of keyframes with tangents, evaluated as a game engine's animation
// curve is: between two keys a cubic Hermite segment whose tangents are slopes (value per unit
// of time), so they are scaled by the segment's length; before the first key and after the last
// the curve holds the end values. An infinite tangent makes the segment a step (holds the left
// key's value until the right key).
#include <initializer_list>
#include <vector>

namespace engine {

struct Keyframe {
  float time = 0;
  float value = 0;
  float in_tangent = 0;   // slope arriving at this key
  float out_tangent = 0;  // slope leaving this key
  constexpr bool operator==(const Keyframe&) const = default;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  AnimationCurve(std::initializer_list<Keyframe> keys);
  explicit AnimationCurve(std::vector<Keyframe> keys);

  // A straight line from (t0, v0) to (t1, v1) and a smooth S from (t0, v0) to (t1, v1).
  static AnimationCurve linear(float t0, float v0, float t1, float v1);
  static AnimationCurve ease_in_out(float t0, float v0, float t1, float v1);
  static AnimationCurve constant(float value);

  // Inserts a key keeping the keys ordered by time; a key at an existing time replaces it.
  // Returns its index.
  std::size_t add_key(Keyframe key);
  void clear() { keys_.clear(); }

  const std::vector<Keyframe>& keys() const { return keys_; }
  std::size_t size() const { return keys_.size(); }
  bool empty() const { return keys_.empty(); }

  // 0 for an empty curve, the single value for one key.
  float evaluate(float time) const;
  float operator()(float time) const { return evaluate(time); }

 private:
  void sort_keys();
  std::vector<Keyframe> keys_;
};

}  // namespace engine
