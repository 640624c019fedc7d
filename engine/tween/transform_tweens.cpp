/*
 * Creates the tweens that move, scale, rotate, shake and hop an Object. The tween functions let
 * check() refuse a null object, then pair a getter with a setter for one property and hand both to
 * a core: make_value_tween for vectors and single axes, launch for rotation, shake and jump. They
 * all pass the address of the object's transform as the key. slerp, RotationCore and shake_points
 * supply the math for turning and shaking.
 */
#include "engine/tween/transform_tweens.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/tween/motion_cores.h"

namespace engine {

Quat slerp(Quat a, Quat b, float t) {
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // b and -b are the same rotation, but a negative dot product means b lies the long way round;
  // negating it takes the shorter arc.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  float wa, wb;
  // Almost equal rotations make sin(theta) close to 0 and the division below unstable, so plain
  // linear weights stand in.
  if (d > 0.9995f) {
    wa = 1 - t;
    wb = t;
  } else {
    float theta = std::acos(std::min(d, 1.0f));
    float s = std::sin(theta);
    // For d = 0.7071, theta is 45 degrees and t = 0.5 makes both weights 0.541. t may leave [0,
    // 1], as with an overshooting ease, and the rotation then runs past its end.
    wa = std::sin((1 - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  Quat q{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
  float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return len > 0 ? Quat{q.x / len, q.y / len, q.z / len, q.w / len} : Quat{};
}

namespace detail {

// Turns the tween round so that it runs from the given rotation to the one the object has now.
// relative_ is read here and startup() then does nothing, so set_relative() only counts if it was
// called before.
void RotationCore::make_from() {
  if (!get_ || !set_) return;
  Quat current = get_();
  Quat given = Quat::euler(end_degrees_);
  start_ = relative_ ? current * given : given;
  end_ = current;
  // Without this flag startup() would take the rotation written below as the start and the given
  // one as the end, leaving a non-relative tween with nothing to turn.
  from_ = true;
  set_(start_);
}

void RotationCore::startup() {
  if (!get_ || from_) return;
  // Read at start rather than at construction, so the turn begins from wherever the object is by
  // then.
  start_ = get_();
  Quat given = Quat::euler(end_degrees_);
  end_ = relative_ ? start_ * given : given;
}

void RotationCore::apply(float e, int) {
  if (set_) set_(slerp(start_, end_, e));
}

void RotationCore::release() {
  EasedCore::release();
  get_ = nullptr;
  set_ = nullptr;
}

// Builds one offset per swing, each pointing roughly opposite to the one before. The draws come
// from the engine's shared generator, so changing their number or order changes what later draws
// return.
std::vector<Vec3> shake_points(float seconds, Vec3 strength, int vibrato, float randomness, bool fade_out) {
  Random& rng = random();
  randomness = std::clamp(randomness, 0.0f, 180.0f);
  // A vibrato of 10 over 0.5 seconds gives 5 swings; zero or negative input still gives 1.
  int swings = std::max(1, static_cast<int>(std::lround(std::max(0, vibrato) * std::max(0.0f, seconds))));
  std::vector<Vec3> points;
  points.reserve(static_cast<std::size_t>(swings));
  // With no depth strength the swings stay in the x-y plane, so none is wasted on the still axis.
  const bool planar = strength.z == 0;
  Vec3 dir;
  if (planar) {
    float a = rng.range(0.0f, 360.0f) * kDeg2Rad;
    dir = {std::cos(a), std::sin(a), 0};
  } else {
    dir = rng.inside_unit_sphere().normalized();
    if (dir.length() == 0) dir = {1, 0, 0};
  }
  for (int k = 0; k < swings; ++k) {
    if (k > 0) {
      // Swing back the other way, turned by up to `randomness` about a random perpendicular axis.
      Vec3 axis{0, 0, 1};
      if (!planar) {
        axis = cross(dir, rng.inside_unit_sphere());
        // The cross product vanishes when the random vector is parallel to dir; z is tried next,
        // and if dir itself lies along z, y is perpendicular to it.
        if (axis.length() < 1e-4f) axis = cross(dir, Vec3{0, 0, 1});
        if (axis.length() < 1e-4f) axis = {0, 1, 0};
      }
      float angle = rng.range(-randomness, randomness);
      dir = Quat::angle_axis(angle, axis).rotate(-dir).normalized();
    }
    // With 5 swings the fade gives 1, 0.8, 0.6, 0.4, 0.2. It never reaches 0 here; PathOffsetCore
    // adds the closing segment back to the start value.
    float magnitude = fade_out ? static_cast<float>(swings - k) / static_cast<float>(swings) : 1.0f;
    points.push_back(scale(dir, strength) * magnitude);
  }
  return points;
}

}  // namespace detail

namespace {

using Setter = std::function<void(const Vec3&)>;

Tween vec3_tween(Object* o, std::function<Vec3()> get, Setter set, Vec3 end, float seconds) {
  return detail::make_value_tween<Vec3>(o, o ? &o->transform() : nullptr, std::move(get), std::move(set), end, seconds);
}

// Tweens one component, chosen by a member pointer such as &Vec3::x. The setter reads the whole
// vector again on each write and replaces that component only, so x and y tweens can run together:
// writing y = 5 to (1, 2, 3) gives (1, 5, 3).
template <class Axis>
Tween vec_axis(Object* o, std::function<Vec3()> get, std::function<void(Vec3)> put, Axis axis, float end,
               float seconds) {
  std::function<float()> g = [get, axis] {
    Vec3 v = get();
    return v.*axis;
  };
  std::function<void(const float&)> s = [get, put, axis](const float& x) {
    Vec3 v = get();
    v.*axis = x;
    put(v);
  };
  return detail::make_value_tween<float>(o, o ? &o->transform() : nullptr, std::move(g), std::move(s), end, seconds);
}

bool check(Object* o, const char* what) {
  if (o) return true;
  log::warn("{}: no object given; the tween does nothing", what);
  return false;
}

// The getters and setters here capture a bare pointer and do not own the object, so they must not
// run after it is gone.
std::function<Vec3()> scale_getter(Object* o) {
  return [o] { return o->transform().local_scale; };
}
std::function<void(Vec3)> scale_setter(Object* o) {
  return [o](Vec3 v) { o->transform().local_scale = v; };
}
std::function<Vec3()> position_getter(Object* o) {
  return [o] { return o->transform().position(); };
}
std::function<void(Vec3)> position_setter(Object* o) {
  return [o](Vec3 v) { o->transform().set_position(v); };
}
std::function<Vec3()> local_position_getter(Object* o) {
  return [o] { return o->transform().local_position; };
}
std::function<void(Vec3)> local_position_setter(Object* o) {
  return [o](Vec3 v) { o->transform().local_position = v; };
}

Tween none() {
  // A dead handle: every query answers "not active".
  return Tween();
}

}  // namespace

Tween tween_scale(Object* object, Vec3 end, float seconds) {
  if (!check(object, "tween_scale")) return none();
  auto put = scale_setter(object);
  return vec3_tween(object, scale_getter(object), [put](const Vec3& v) { put(v); }, end, seconds);
}

Tween tween_scale(Object* object, float uniform_end, float seconds) {
  return tween_scale(object, Vec3{uniform_end, uniform_end, uniform_end}, seconds);
}

Tween tween_scale_x(Object* object, float end, float seconds) {
  if (!check(object, "tween_scale_x")) return none();
  return vec_axis(object, scale_getter(object), scale_setter(object), &Vec3::x, end, seconds);
}
Tween tween_scale_y(Object* object, float end, float seconds) {
  if (!check(object, "tween_scale_y")) return none();
  return vec_axis(object, scale_getter(object), scale_setter(object), &Vec3::y, end, seconds);
}
Tween tween_scale_z(Object* object, float end, float seconds) {
  if (!check(object, "tween_scale_z")) return none();
  return vec_axis(object, scale_getter(object), scale_setter(object), &Vec3::z, end, seconds);
}

// Goes through position() and set_position(), while tween_local_move writes local_position
// directly.
Tween tween_move(Object* object, Vec3 end, float seconds) {
  if (!check(object, "tween_move")) return none();
  auto put = position_setter(object);
  return vec3_tween(object, position_getter(object), [put](const Vec3& v) { put(v); }, end, seconds);
}
Tween tween_move_x(Object* object, float end, float seconds) {
  if (!check(object, "tween_move_x")) return none();
  return vec_axis(object, position_getter(object), position_setter(object), &Vec3::x, end, seconds);
}
Tween tween_move_y(Object* object, float end, float seconds) {
  if (!check(object, "tween_move_y")) return none();
  return vec_axis(object, position_getter(object), position_setter(object), &Vec3::y, end, seconds);
}
Tween tween_move_z(Object* object, float end, float seconds) {
  if (!check(object, "tween_move_z")) return none();
  return vec_axis(object, position_getter(object), position_setter(object), &Vec3::z, end, seconds);
}

Tween tween_local_move(Object* object, Vec3 end, float seconds) {
  if (!check(object, "tween_local_move")) return none();
  auto put = local_position_setter(object);
  return vec3_tween(object, local_position_getter(object), [put](const Vec3& v) { put(v); }, end, seconds);
}
Tween tween_local_move_x(Object* object, float end, float seconds) {
  if (!check(object, "tween_local_move_x")) return none();
  return vec_axis(object, local_position_getter(object), local_position_setter(object), &Vec3::x, end, seconds);
}
Tween tween_local_move_y(Object* object, float end, float seconds) {
  if (!check(object, "tween_local_move_y")) return none();
  return vec_axis(object, local_position_getter(object), local_position_setter(object), &Vec3::y, end, seconds);
}
Tween tween_local_move_z(Object* object, float end, float seconds) {
  if (!check(object, "tween_local_move_z")) return none();
  return vec_axis(object, local_position_getter(object), local_position_setter(object), &Vec3::z, end, seconds);
}

Tween tween_rotate(Object* object, Vec3 end_degrees, float seconds) {
  if (!check(object, "tween_rotate")) return none();
  // The arguments already dereference object, so the null check has to come first.
  return detail::launch<detail::RotationCore>(
      object, &object->transform(), seconds, [object] { return object->transform().rotation(); },
      [object](Quat q) { object->transform().set_rotation(q); }, end_degrees);
}

Tween tween_local_rotate(Object* object, Vec3 end_degrees, float seconds) {
  if (!check(object, "tween_local_rotate")) return none();
  return detail::launch<detail::RotationCore>(
      object, &object->transform(), seconds, [object] { return object->transform().local_rotation; },
      [object](Quat q) { object->transform().local_rotation = q; }, end_degrees);
}

Tween tween_shake_position(Object* object, float seconds, Vec3 strength, int vibrato, float randomness,
                           bool fade_out) {
  if (!check(object, "tween_shake_position")) return none();
  auto get = local_position_getter(object);
  auto put = local_position_setter(object);
  // The swing points are drawn now, not at start, so a looped shake repeats the same path.
  Tween t = detail::launch<detail::PathOffsetCore<Vec3>>(
      object, &object->transform(), seconds, std::function<Vec3()>(get),
      std::function<void(const Vec3&)>([put](const Vec3& v) { put(v); }),
      detail::shake_points(seconds, strength, vibrato, randomness, fade_out));
  // The path is cut into equal shares of e, 6 of them for 5 swings. The default out_quad ease
  // would rush the first swings and drag out the last.
  t.set_ease(Ease::linear);
  return t;
}

Tween tween_shake_position(Object* object, float seconds, float strength, int vibrato, float randomness,
                           bool fade_out) {
  return tween_shake_position(object, seconds, Vec3{strength, strength, strength}, vibrato, randomness, fade_out);
}

Tween tween_local_jump(Object* object, Vec3 end, float height, int jumps, float seconds) {
  if (!check(object, "tween_local_jump")) return none();
  auto get = local_position_getter(object);
  auto put = local_position_setter(object);
  // The default ease stays, so hops are not equal in time: with 2 jumps the first lands at e =
  // 0.5, about 0.29 of the duration under out_quad.
  return detail::launch<detail::JumpCore<Vec3>>(object, &object->transform(), seconds, std::function<Vec3()>(get),
                                                std::function<void(const Vec3&)>([put](const Vec3& v) { put(v); }),
                                                end, height, jumps, false);
}

}  // namespace engine
