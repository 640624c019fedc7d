/*
 * Builds one small scene around a camera at z = -10 and checks what a draw list gathers from it.
 * Squares, a particle and labels stand at chosen depths, so the order of the results shows the
 * sorting and their number shows what was left out. The same list is then built again without a
 * camera.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/world/camera.h"
#include "engine/world/mesh_renderer.h"
#include "engine/world/particle_system.h"
#include "engine/world/world_draw.h"
#include "engine/world/world_label.h"

namespace engine::world {
namespace {

// The corners run clockwise as seen from -z, the side the camera is on, so both triangles count as
// front faces and are not culled.
MeshPtr square(Color c) {
  auto m = std::make_shared<Mesh>();
  m->vertices = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
  m->triangles = {{0, 1, 2}, {0, 2, 3}};
  m->triangle_colors = {c, c};
  return m;
}

TEST(WorldDrawList, GathersEnabledRenderersParticlesAndLabelsFromTheCamera) {
  Engine engine;
  Object* cam_obj = Object::create("Main Camera");
  cam_obj->transform().local_position = {0, 0, -10};
  auto& cam = cam_obj->add<Camera>();

  Object* near_obj = Object::create("near");
  near_obj->transform().local_position = {0, 0, -5};
  near_obj->add<MeshRenderer>(square(Color::rgb8(255, 0, 0)));
  Object* far_obj = Object::create("far");
  far_obj->transform().local_position = {0, 0, 10};
  far_obj->add<MeshRenderer>(square(Color::rgb8(0, 0, 255)));
  Object* hidden = Object::create("hidden");
  // This square and the inactive one would each add two triangles to the six counted below, so
  // that count covers both ways of leaving a renderer out.
  hidden->add<MeshRenderer>(square(Color::white())).visible = false;
  Object* inactive = Object::create("inactive");
  inactive->add<MeshRenderer>(square(Color::white()));
  inactive->set_active(false);

  Object* fx_obj = Object::create("fx");
  ParticleSettings s;
  s.shape = EmitterShape::point;
  s.start_speed = {0, 0};
  s.bursts = {{0, 1, 1}};
  auto& fx = fx_obj->add<ParticleSystem>(s);
  fx.play();

  Object* label_far = Object::create("labelFar");
  label_far->transform().local_position = {0, 1, 20};
  label_far->add<WorldLabel>("far");
  Object* label_near = Object::create("labelNear");
  label_near->transform().local_position = {0, 1, -2};
  label_near->add<WorldLabel>("near");
  Object* label_behind = Object::create("labelBehind");
  label_behind->transform().local_position = {0, 0, -20};
  label_behind->add<WorldLabel>("behind");

  WorldDrawList draw;
  draw.build(&cam);
  auto tris = draw.triangles();
  ASSERT_EQ(tris.size(), 6u);  // two squares and one particle quad
  // Farthest comes first: the blue square is 20 from the camera and the red one 5. The loose
  // bounds leave room for shading.
  EXPECT_GT(tris[0].color.b, 0.3f);
  EXPECT_LT(tris[0].color.r, 0.01f);
  EXPECT_GT(tris[5].color.r, 0.3f);
  ASSERT_EQ(draw.labels().size(), 2u);
  EXPECT_EQ(draw.labels()[0].label->text, "far");
  EXPECT_EQ(draw.labels()[1].label->text, "near");
  // Depth is measured from the camera: -2 - (-10) = 8. The label at z = -20 would be at -10,
  // behind it.
  EXPECT_NEAR(draw.labels()[1].screen.z, 8, 1e-4f);

  // Without a camera the list must come out empty, not keep the triangles and labels of the
  // previous build.
  draw.build(nullptr);
  EXPECT_TRUE(draw.triangles().empty());
  EXPECT_TRUE(draw.labels().empty());
}

}  // namespace
}  // namespace engine::world
