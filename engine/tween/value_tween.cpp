/*
 * Builds value tweens for the plain animatable types by adapting the caller's getter and setter to
 * the core's signatures and handing the new core to the manager. They carry no key, so killing by
 * key finds them only after set_key().
 */
#include "engine/tween/value_tween.h"

#include <memory>

namespace engine {

namespace {
template <class T, class Get, class Set>
Tween value(Object* target, Get get, Set set, T end, float seconds) {
  std::function<T()> g = std::move(get);
  std::function<void(const T&)> s;
  // An empty setter stays empty; wrapped in a lambda it would pass the core's null check and throw
  // when called.
  if (set) s = [f = std::move(set)](const T& v) { f(v); };
  return detail::make_value_tween<T>(target, nullptr, std::move(g), std::move(s), end, seconds);
}
}  // namespace

Tween tween_float(Object* target, std::function<float()> get, std::function<void(float)> set, float end,
                  float seconds) {
  return value<float>(target, std::move(get), std::move(set), end, seconds);
}

Tween tween_vec2(Object* target, std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 end, float seconds) {
  return value<Vec2>(target, std::move(get), std::move(set), end, seconds);
}

Tween tween_vec3(Object* target, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 end, float seconds) {
  return value<Vec3>(target, std::move(get), std::move(set), end, seconds);
}

Tween tween_color(Object* target, std::function<Color()> get, std::function<void(Color)> set, Color end,
                  float seconds) {
  return value<Color>(target, std::move(get), std::move(set), end, seconds);
}

Tween tween_float_from_to(Object* target, float start, float end, float seconds, std::function<void(float)> step) {
  // This shared cell stands in for a property: the getter reads what the setter last wrote. With
  // start 0 and end 10, from() hands 10 to `step` at once and then runs down to 0.
  auto value_now = std::make_shared<float>(start);
  std::function<float()> get = [value_now] { return *value_now; };
  std::function<void(const float&)> set = [value_now, f = std::move(step)](const float& v) {
    *value_now = v;
    if (f) f(v);
  };
  return detail::make_value_tween<float>(target, nullptr, std::move(get), std::move(set), end, seconds);
}

}  // namespace engine
