/*
 * Perspective maths between world, view and screen space, worked out from the plain fields on each
 * call.
 */
#include "engine/world/camera_view.h"

#include <cmath>

namespace engine::world {

Mat4 CameraView::view() const {
  // Inverts the camera's placement: the translation acts first, then the conjugate undoes the
  // rotation, as in world_to_view().
  return Mat4::rotation(rotation.conjugate()) * Mat4::translation(-position);
}

Mat4 CameraView::projection() const {
  return Mat4::perspective(field_of_view, viewport.aspect(), near_clip, far_clip);
}

// At 60 degrees this is 1 / tan(30 degrees), about 1.732.
float CameraView::focal_y() const { return 1.0f / std::tan(field_of_view * kDeg2Rad * 0.5f); }

Vec3 CameraView::view_to_screen(Vec3 v) const {
  // A point on the camera plane has no projection; nudge it so the result stays finite.
  float z = std::fabs(v.z) < 1e-6f ? std::copysign(1e-6f, v.z) : v.z;
  Vec2 ndc{focal_x() * v.x / z, focal_y() * v.y / z};
  Vec2 s = ndc_to_screen(ndc);
  // Returns the depth before the nudge, so callers can still test its sign.
  return {s.x, s.y, v.z};
}

Vec3 CameraView::screen_to_view(Vec3 screen) const {
  Vec2 ndc = screen_to_ndc({screen.x, screen.y});
  float z = screen.z;
  return {ndc.x * z / focal_x(), ndc.y * z / focal_y(), z};
}

CameraView::Ray CameraView::screen_point_to_ray(Vec2 screen) const {
  Vec3 far_point = screen_to_world({screen.x, screen.y, 1.0f});
  return {position, (far_point - position).normalized()};
}

}  // namespace engine::world
