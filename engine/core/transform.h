#pragma once
// Position, rotation and scale of a scene object relative to its parent, and the world-space view of them.
#include "engine/core/math.h"

namespace engine {

class Object;

class Transform {
 public:
  Vec3 local_position{};
  Quat local_rotation{};
  Vec3 local_scale{1, 1, 1};

  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  Object& object() const { return *owner_; }

  Mat4 local_matrix() const { return Mat4::trs(local_position, local_rotation, local_scale); }
  Mat4 local_to_world() const;
  Mat4 world_to_local() const { return local_to_world().inverse(); }

  Vec3 position() const;
  void set_position(Vec3 world);
  Quat rotation() const;
  void set_rotation(Quat world);
  // Product of the scales up the chain (exact without rotated, non-uniformly scaled parents).
  Vec3 lossy_scale() const;

  // Degrees, each in [0, 360); applied z, then x, then y (Quat::euler's order).
  Vec3 local_euler_angles() const;
  void set_local_euler_angles(Vec3 degrees) { local_rotation = Quat::euler(degrees); }
  Vec3 euler_angles() const;
  void set_euler_angles(Vec3 degrees) { set_rotation(Quat::euler(degrees)); }

  Vec3 transform_point(Vec3 local) const { return local_to_world().transform_point(local); }
  Vec3 inverse_transform_point(Vec3 world) const { return world_to_local().transform_point(world); }
  Vec3 forward() const { return rotation().rotate({0, 0, 1}); }
  Vec3 right() const { return rotation().rotate({1, 0, 0}); }
  Vec3 up() const { return rotation().rotate({0, 1, 0}); }

 private:
  friend class Object;
  explicit Transform(Object* owner) : owner_(owner) {}
  Object* owner_;
};

// Euler angles (degrees, z then x then y) of a rotation, each in [0, 360).
Vec3 euler_degrees(Quat q);

}  // namespace engine
