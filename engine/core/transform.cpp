/*
 * Computes world-space values from the local ones by walking up the parents on each call. Nothing
 * is cached, so a changed local value or parent shows at once, at a cost that grows with depth.
 * The world setters convert through the parent and store only local values.
 */
#include "engine/core/transform.h"

#include <cmath>

#include "engine/core/object.h"

namespace engine {

namespace {
// fmod keeps the sign, so -90 becomes 270. A tiny negative plus 360 can round to exactly 360,
// which the last test turns into 0.
float wrap_degrees(float d) {
  float w = std::fmod(d, 360.0f);
  if (w < 0) w += 360.0f;
  if (w >= 360.0f) w = 0;
  return w;
}
}  // namespace

Vec3 euler_degrees(Quat q) {
  // The rotation is Ry * Rx * Rz; read the angles back from its matrix (m_row_col).
  const Vec3 c0 = q.rotate({1, 0, 0}), c1 = q.rotate({0, 1, 0}), c2 = q.rotate({0, 0, 1});
  // This element equals -sin(x).
  const float m12 = c2.y;
  float x, y, z;
  if (std::fabs(m12) < 0.99999f) {
    x = std::asin(std::clamp(-m12, -1.0f, 1.0f));
    y = std::atan2(c2.x, c2.z);
    z = std::atan2(c0.y, c1.y);
  } else {
    // Looking straight up or down: y and z turn about the same axis; put it all in y.
    x = m12 < 0 ? kPi / 2 : -kPi / 2;
    // With x at 90, y = 30 and z = 10 come back as y = 20 and z = 0, the same rotation.
    y = std::atan2(-c0.z, c0.x);
    z = 0;
  }
  return {wrap_degrees(x * kRad2Deg), wrap_degrees(y * kRad2Deg), wrap_degrees(z * kRad2Deg)};
}

Mat4 Transform::local_to_world() const {
  Mat4 m = local_matrix();
  // The parent goes on the left so that the child's own transform applies first.
  for (const Object* p = owner_->parent(); p; p = p->parent()) m = p->transform().local_matrix().affine_times(m);
  return m;
}

Vec3 Transform::position() const {
  const Mat4 m = local_to_world();
  return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

void Transform::set_position(Vec3 world) {
  const Object* p = owner_->parent();
  local_position = p ? p->transform().inverse_transform_point(world) : world;
}

Quat Transform::rotation() const {
  Quat q = local_rotation;
  for (const Object* p = owner_->parent(); p; p = p->parent()) q = p->transform().local_rotation * q;
  return q;
}

void Transform::set_rotation(Quat world) {
  const Object* p = owner_->parent();
  local_rotation = p ? p->transform().rotation().conjugate() * world : world;
}

Vec3 Transform::lossy_scale() const {
  Vec3 s = local_scale;
  for (const Object* p = owner_->parent(); p; p = p->parent()) s = scale(s, p->transform().local_scale);
  return s;
}

Vec3 Transform::local_euler_angles() const { return euler_degrees(local_rotation); }
Vec3 Transform::euler_angles() const { return euler_degrees(rotation()); }

}  // namespace engine
