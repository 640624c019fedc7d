/*
 * Checks that the camera maths takes a point from world to screen and back without loss, and that
 * it agrees with the matrices used for drawing. Most cases build a plain CameraView value, set its
 * placement and lens, and compare projections within tolerances, with no engine running. The last
 * case hangs a Camera component on an object under a running engine and checks that its view
 * follows the object hierarchy and that the main camera changes with activation.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/world/camera.h"
#include "engine/world/camera_view.h"

namespace engine::world {
namespace {

// Off the origin and turned about three axes at once, so a swapped axis or a wrong sign cannot
// cancel out. The clip distances 0.3 and 200 are repeated as depths in the table of screen points.
CameraView tilted_camera() {
  CameraView c;
  c.position = {0.5f, 3.0f, -10.0f};
  c.rotation = Quat::euler({12, -8, 3});
  c.field_of_view = 50;
  c.near_clip = 0.3f;
  c.far_clip = 200;
  return c;
}

struct ScreenPoint {
  const char* what;
  // Pixels count from the lower-left corner with y up; depth is in world units.
  Vec3 screen;  // x, y, depth
};

// Centre, corners, off-screen points, and depths at the clip planes.
const ScreenPoint kScreenPoints[] = {
    {"centre", {360, 640, 10}},
    {"lower-left corner", {0, 0, 5}},
    {"upper-right corner", {720, 1280, 15}},
    {"off-centre", {97.5f, 1103.25f, 7.25f}},
    {"left of the screen", {-300, 200, 12}},
    {"at the near plane", {500, 300, 0.3f}},
    {"at the far plane", {10, 1270, 200}},
};

TEST(CameraView, ScreenToWorldAndBackReturnTheSamePointAtTheSameDepth) {
  const CameraView cam = tilted_camera();
  for (const auto& p : kScreenPoints) {
    SCOPED_TRACE(p.what);
    Vec3 world = cam.screen_to_world(p.screen);
    Vec3 back = cam.world_to_screen(world);
    // Float error grows with distance, so the tolerances do too: at depth 200 the depth may be off
    // by 0.04 and a pixel by 0.02.
    float tol = 2e-5f * std::max(1.0f, p.screen.z);
    EXPECT_NEAR(back.x, p.screen.x, 1e-3f * std::max(1.0f, p.screen.z / 10));
    EXPECT_NEAR(back.y, p.screen.y, 1e-3f * std::max(1.0f, p.screen.z / 10));
    EXPECT_NEAR(back.z, p.screen.z, tol * 10);
    // The depth is the distance along the camera's forward axis.
    EXPECT_NEAR(dot(world - cam.position, cam.forward()), p.screen.z, tol * 10);
  }
}

TEST(CameraView, WorldToScreenAndBackReturnTheSameWorldPoint) {
  const CameraView cam = tilted_camera();
  const Vec3 points[] = {{0, 0, 0}, {2, 1.5f, 4}, {-3, 0.2f, -5}, {0.5f, 3.0f, 150}, {10, -4, 20}};
  for (Vec3 w : points) {
    Vec3 s = cam.world_to_screen(w);
    // The points are chosen to lie in front of the camera; the way back and the tolerance below
    // rely on a positive depth.
    ASSERT_GT(s.z, 0);
    Vec3 back = cam.screen_to_world(s);
    EXPECT_NEAR(distance(back, w), 0.0f, 1e-4f * std::max(1.0f, s.z));
  }
}

// The renderer draws with view_projection() and ndc_to_screen(); picking must land on the same pixels.
TEST(CameraView, WorldToScreenAgreesWithTheMatrixTheRendererUses) {
  const CameraView cam = tilted_camera();
  const Mat4 vp = cam.view_projection();
  const Vec3 points[] = {{0, 0, 0}, {2, 1.5f, 4}, {-3, 0.2f, -5}, {1, 8, 60}};
  for (Vec3 w : points) {
    Vec4 clip = vp * Vec4{w.x, w.y, w.z, 1};
    // Dividing by w gives normalized coordinates. The same w is the depth along the view axis,
    // which is why s.z is compared with it below.
    Vec2 px = cam.ndc_to_screen({clip.x / clip.w, clip.y / clip.w});
    Vec3 s = cam.world_to_screen(w);
    EXPECT_NEAR(s.x, px.x, 1e-2f);
    EXPECT_NEAR(s.y, px.y, 1e-2f);
    EXPECT_NEAR(s.z, clip.w, 1e-4f * clip.w);
  }
  // NDC depth of the near and far planes is -1 and 1, as the perspective matrix promises.
  Vec4 at_near = cam.projection() * Vec4{0, 0, cam.near_clip, 1};
  Vec4 at_far = cam.projection() * Vec4{0, 0, cam.far_clip, 1};
  EXPECT_NEAR(at_near.z / at_near.w, -1.0f, 1e-5f);
  EXPECT_NEAR(at_far.z / at_far.w, 1.0f, 1e-4f);
}

TEST(CameraView, FieldOfViewSpansTheViewportHeightAndYRunsUp) {
  CameraView cam;  // at the origin looking along +z, 720x1280
  cam.field_of_view = 60;
  // Half of the 60 degree angle gives tan(30) * 10, about 5.77 units, which must land on the top
  // edge. Sideways the aspect ratio shrinks it to about 3.25.
  float half = std::tan(30 * kDeg2Rad) * 10;  // half-height visible at depth 10
  EXPECT_NEAR(cam.world_to_screen({0, half, 10}).y, 1280, 1e-2f);
  EXPECT_NEAR(cam.world_to_screen({0, -half, 10}).y, 0, 1e-2f);
  EXPECT_NEAR(cam.world_to_screen({half * 720 / 1280, 0, 10}).x, 720, 1e-2f);
  Vec3 centre = cam.world_to_screen({0, 0, 4});
  EXPECT_NEAR(centre.x, 360, 1e-4f);
  EXPECT_NEAR(centre.y, 640, 1e-4f);
  EXPECT_LE(cam.world_to_screen({0, 0, -4}).z, 0);  // behind the camera
}

TEST(CameraView, ViewportOffsetShiftsScreenCoordinates) {
  CameraView cam;
  cam.viewport = {100, 50, 400, 300};
  // The middle of the viewport is 100 + 400 / 2 = 300 across and 50 + 300 / 2 = 200 up.
  Vec3 centre = cam.world_to_screen({0, 0, 5});
  EXPECT_NEAR(centre.x, 300, 1e-3f);
  EXPECT_NEAR(centre.y, 200, 1e-3f);
  Vec3 w = cam.screen_to_world({100, 50, 5});
  Vec3 s = cam.world_to_screen(w);
  EXPECT_NEAR(s.x, 100, 1e-3f);
  EXPECT_NEAR(s.y, 50, 1e-3f);
}

TEST(CameraView, RayThroughAScreenPointPassesThroughItsWorldPoints) {
  const CameraView cam = tilted_camera();
  auto ray = cam.screen_point_to_ray({200, 900});
  Vec3 far_point = cam.screen_to_world({200, 900, 15});
  Vec3 to = far_point - ray.origin;
  EXPECT_NEAR(ray.direction.length(), 1.0f, 1e-5f);
  // With a unit direction, the length of the cross product is the distance of the point from the
  // ray's line.
  EXPECT_NEAR(cross(to, ray.direction).length(), 0.0f, 1e-3f);
}

TEST(Camera, FollowsItsObjectsWorldPlacementAndIsMainWhileEnabled) {
  Engine engine;
  Object* rig = Object::create("rig");
  rig->transform().local_position = {0, 2, 0};
  Object* cam_obj = Object::create("Main Camera", rig);
  cam_obj->transform().local_position = {0, 1, -10};
  auto& cam = cam_obj->add<Camera>();
  cam.field_of_view = 40;

  CameraView v = cam.view();
  // Parent and child offsets add up: 2 + 1 = 3 in y. No frame is stepped here, so the view has to
  // reflect the transforms when asked.
  EXPECT_NEAR(distance(v.position, Vec3{0, 3, -10}), 0, 1e-5f);
  Vec3 s = cam.world_to_screen({0, 3, 0});
  EXPECT_NEAR(s.x, 360, 1e-3f);
  EXPECT_NEAR(s.y, 640, 1e-3f);
  EXPECT_NEAR(s.z, 10, 1e-5f);

  rig->transform().local_rotation = Quat::euler({0, 90, 0});  // the rig turns; the camera goes with it
  EXPECT_NEAR(cam.world_to_screen(cam.screen_to_world({10, 20, 7})).x, 10, 1e-3f);
  EXPECT_NEAR(dot(cam.view().forward(), Vec3{1, 0, 0}), 1.0f, 1e-5f);

  EXPECT_EQ(Camera::main(), &cam);
  Object* overlay = Object::create("overlay");
  overlay->add<Camera>().is_main = false;
  EXPECT_EQ(Camera::main(), &cam);
  cam_obj->set_active(false);
  EXPECT_EQ(Camera::main(), nullptr);
  cam_obj->set_active(true);
  EXPECT_EQ(Camera::main(), &cam);
}

}  // namespace
}  // namespace engine::world
