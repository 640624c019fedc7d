#pragma once
// Perspective camera maths, free of scene objects, shared by the Camera component, the triangle list
// and the renderer so that picking and drawing use one set of numbers.
//
// Screen space: viewport units (the 720x1280 canvas by default), origin at the viewport's lower-left
// corner, x to the right, y up. A screen point's z is its depth: the distance in front of the camera
// along its forward axis (view-space z), in world units.
#include "engine/core/math.h"

namespace engine::world {

struct Viewport {
  float x = 0, y = 0;
  float width = 720, height = 1280;
  float aspect() const { return height > 0 ? width / height : 1.0f; }
};

struct CameraView {
  Vec3 position{};
  Quat rotation{};
  float field_of_view = 60.0f;  // vertical, degrees
  float near_clip = 0.3f;
  float far_clip = 1000.0f;
  Viewport viewport{};

  // World -> view (camera at the origin looking down +z, y up).
  Mat4 view() const;
  Mat4 projection() const;
  // What the renderer multiplies world points by; clip w equals the view depth.
  Mat4 view_projection() const { return projection() * view(); }

  Vec3 world_to_view(Vec3 world) const { return rotation.conjugate().rotate(world - position); }
  Vec3 view_to_world(Vec3 view_point) const { return rotation.rotate(view_point) + position; }

  // (screen x, screen y, depth). Points behind the camera come back with depth <= 0 and x, y mirrored;
  // callers that care test the depth.
  Vec3 world_to_screen(Vec3 world) const { return view_to_screen(world_to_view(world)); }
  // The world point seen at screen (x, y) at the given depth; the exact inverse of world_to_screen.
  Vec3 screen_to_world(Vec3 screen) const { return view_to_world(screen_to_view(screen)); }

  Vec3 view_to_screen(Vec3 view_point) const;
  Vec3 screen_to_view(Vec3 screen) const;

  // NDC (x, y in [-1, 1] across the viewport) <-> screen; the mapping the renderer must use.
  Vec2 ndc_to_screen(Vec2 ndc) const {
    return {viewport.x + (ndc.x + 1.0f) * 0.5f * viewport.width, viewport.y + (ndc.y + 1.0f) * 0.5f * viewport.height};
  }
  Vec2 screen_to_ndc(Vec2 screen) const {
    return {(screen.x - viewport.x) / viewport.width * 2.0f - 1.0f, (screen.y - viewport.y) / viewport.height * 2.0f - 1.0f};
  }

  // Ray through a screen point: origin on the camera, unit direction.
  struct Ray {
    Vec3 origin;
    Vec3 direction;
  };
  Ray screen_point_to_ray(Vec2 screen) const;

  Vec3 forward() const { return rotation.rotate({0, 0, 1}); }

  // Horizontal and vertical projection scales (the perspective matrix's diagonal).
  float focal_y() const;
  float focal_x() const { return focal_y() / viewport.aspect(); }
};

}  // namespace engine::world
