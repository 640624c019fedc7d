#pragma once
// Value tweens: a value read through a getter at start and written through a setter every step.
// The ready-made tweens (scale, move, fade, ...) are value tweens over the matching property.
#include <functional>
#include <memory>
#include <utility>

#include "engine/core/math.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_core.h"

namespace engine {

class Object;

// Arithmetic the value tweens need, for every animatable type.
namespace tween_math {
inline float add(float a, float b) { return a + b; }
inline float sub(float a, float b) { return a - b; }
inline float mul(float a, float s) { return a * s; }
inline Vec2 add(Vec2 a, Vec2 b) { return a + b; }
inline Vec2 sub(Vec2 a, Vec2 b) { return a - b; }
inline Vec2 mul(Vec2 a, float s) { return a * s; }
inline Vec3 add(Vec3 a, Vec3 b) { return a + b; }
inline Vec3 sub(Vec3 a, Vec3 b) { return a - b; }
inline Vec3 mul(Vec3 a, float s) { return a * s; }
inline Color add(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
inline Color sub(Color a, Color b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }
inline Color mul(Color a, float s) { return {a.r * s, a.g * s, a.b * s, a.a * s}; }
}  // namespace tween_math

namespace detail {

// A tween whose progress goes through an ease.
class EasedCore : public TweenCore {
 public:
  void set_ease(Ease e) override {
    ease_ = e;
    custom_ = nullptr;
  }
  void set_ease(EaseFunction f) override { custom_ = std::move(f); }

 protected:
  float eased(double position) const {
    float t = duration > 0 ? static_cast<float>(position / duration) : 1.0f;
    return custom_ ? custom_(t) : evaluate(ease_, t);
  }
  void render(int loop, double, double to, bool, bool) override { apply(eased(to), loop); }
  // Shows eased progress `e` (0 start, 1 end) of loop `loop`.
  virtual void apply(float e, int loop) = 0;
  void release() override { custom_ = nullptr; }

 private:
  Ease ease_ = kDefaultEase;
  EaseFunction custom_;
};

template <class T>
class ValueCore final : public EasedCore {
 public:
  ValueCore(std::function<T()> get, std::function<void(const T&)> set, T end)
      : get_(std::move(get)), set_(std::move(set)), end_(end) {}

  void set_relative(bool relative) override { relative_ = relative; }

  void make_from() override {
    // The given value becomes the start; the current one the end.
    if (!get_ || !set_) return;
    T current = get_();
    start_ = relative_ ? tween_math::add(current, end_) : end_;
    end_ = current;
    relative_ = false;
    from_ = true;
    set_(start_);
  }

 protected:
  void startup() override {
    if (!get_) return;
    if (!from_) {
      start_ = get_();
      if (relative_) end_ = tween_math::add(start_, end_);
    }
  }
  void apply(float e, int loop) override {
    if (!set_) return;
    if (e == 0 && (loop_type != LoopType::incremental || loop == 0)) return set_(start_);
    if (e == 1 && (loop_type != LoopType::incremental || loop == 0)) return set_(end_);  // exactly the end
    T change = tween_math::sub(end_, start_);
    float k = e;
    if (loop_type == LoopType::incremental) k += static_cast<float>(loop);
    set_(tween_math::add(start_, tween_math::mul(change, k)));
  }
  void release() override {
    EasedCore::release();
    get_ = nullptr;
    set_ = nullptr;
  }

 private:
  std::function<T()> get_;
  std::function<void(const T&)> set_;
  T start_{};
  T end_{};
  bool relative_ = false;
  bool from_ = false;
};

// Starts a value tween from `get` to `end` over `seconds`, bound to `target` and tagged with `key`.
template <class T>
Tween make_value_tween(Object* target, const void* key, std::function<T()> get,
                       std::function<void(const T&)> set, T end, float seconds);

}  // namespace detail

// Tweens any value reached through a getter and a setter (the float form is the common one).
// `target` (may be null) is the object the tween dies with.
Tween tween_float(Object* target, std::function<float()> get, std::function<void(float)> set, float end,
                  float seconds);
Tween tween_vec2(Object* target, std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 end, float seconds);
Tween tween_vec3(Object* target, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 end, float seconds);
Tween tween_color(Object* target, std::function<Color()> get, std::function<void(Color)> set, Color end,
                  float seconds);
// A float from `start` to `end` handed to `step` every frame (no getter: the start is given).
Tween tween_float_from_to(Object* target, float start, float end, float seconds, std::function<void(float)> step);

}  // namespace engine

#include "engine/tween/tween_manager.h"

namespace engine::detail {

template <class T>
Tween make_value_tween(Object* target, const void* key, std::function<T()> get, std::function<void(const T&)> set,
                       T end, float seconds) {
  auto core = std::make_shared<ValueCore<T>>(std::move(get), std::move(set), end);
  core->duration = seconds > 0 ? seconds : 0;
  core->bind(target, key);
  return tween_manager().add(std::move(core));
}

}  // namespace engine::detail
