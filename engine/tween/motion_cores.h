#pragma once
// Tween cores with their own shape (rotation, shake, jump); internal to engine/tween and engine/ui.
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/tween/value_tween.h"

namespace engine::detail {

// Rotation between two quaternions along the shortest arc.
class RotationCore final : public EasedCore {
 public:
  RotationCore(std::function<Quat()> get, std::function<void(Quat)> set, Vec3 end_degrees)
      : get_(std::move(get)), set_(std::move(set)), end_degrees_(end_degrees) {}
  void set_relative(bool relative) override { relative_ = relative; }
  void make_from() override;

 protected:
  void startup() override;
  void apply(float e, int loop) override;
  void release() override;

 private:
  std::function<Quat()> get_;
  std::function<void(Quat)> set_;
  Vec3 end_degrees_;
  Quat start_{}, end_{};
  bool relative_ = false;
  bool from_ = false;
};

// Offsets through a zig-zag of points and back to zero, added to the start value.
template <class T>
class PathOffsetCore final : public EasedCore {
 public:
  PathOffsetCore(std::function<T()> get, std::function<void(const T&)> set, std::vector<T> points)
      : get_(std::move(get)), set_(std::move(set)), points_(std::move(points)) {}

 protected:
  void startup() override {
    if (get_) origin_ = get_();
  }
  void apply(float e, int) override {
    if (!set_) return;
    // points_ holds the swing offsets; the path runs 0 -> points... -> 0.
    const std::size_t segments = points_.size() + 1;
    float pos = std::clamp(e, 0.0f, 1.0f) * static_cast<float>(segments);
    std::size_t i = std::min(static_cast<std::size_t>(pos), segments - 1);
    float frac = pos - static_cast<float>(i);
    T a = i == 0 ? T{} : points_[i - 1];
    T b = i + 1 >= segments ? T{} : points_[i];
    set_(tween_math::add(origin_, tween_math::add(a, tween_math::mul(tween_math::sub(b, a), frac))));
  }
  void release() override {
    EasedCore::release();
    get_ = nullptr;
    set_ = nullptr;
  }

 private:
  std::function<T()> get_;
  std::function<void(const T&)> set_;
  std::vector<T> points_;
  T origin_{};
};

// Swing offsets for a shake, drawn from engine::random(). Axes with zero strength stay still.
std::vector<Vec3> shake_points(float seconds, Vec3 strength, int vibrato, float randomness, bool fade_out);

// A straight move from the start value to `end` with `jumps` parabolic hops of `height` on y.
template <class T>
class JumpCore final : public EasedCore {
 public:
  JumpCore(std::function<T()> get, std::function<void(const T&)> set, T end, float height, int jumps, bool snapping)
      : get_(std::move(get)), set_(std::move(set)), end_(end), height_(height), jumps_(std::max(0, jumps)),
        snapping_(snapping) {}

 protected:
  void startup() override {
    if (get_) start_ = get_();
  }
  void apply(float e, int) override {
    if (!set_) return;
    if (e == 1) return set_(end_);  // lands exactly
    T v = tween_math::add(start_, tween_math::mul(tween_math::sub(end_, start_), e));
    if (jumps_ > 0) {
      float p = std::clamp(e, 0.0f, 1.0f) * static_cast<float>(jumps_);
      float u = p - std::floor(p);
      if (p >= static_cast<float>(jumps_)) u = 0;
      v.y += height_ * 4 * u * (1 - u);
    }
    if (snapping_) snap(v);
    set_(v);
  }
  void release() override {
    EasedCore::release();
    get_ = nullptr;
    set_ = nullptr;
  }

 private:
  static void snap(Vec2& v) { v = {std::round(v.x), std::round(v.y)}; }
  static void snap(Vec3& v) { v = {std::round(v.x), std::round(v.y), std::round(v.z)}; }
  std::function<T()> get_;
  std::function<void(const T&)> set_;
  T start_{};
  T end_;
  float height_;
  int jumps_;
  bool snapping_;
};

template <class Core, class... A>
Tween launch(Object* target, const void* key, float seconds, A&&... args) {
  auto core = std::make_shared<Core>(std::forward<A>(args)...);
  core->duration = seconds > 0 ? seconds : 0;
  core->bind(target, key);
  return tween_manager().add(std::move(core));
}

}  // namespace engine::detail
