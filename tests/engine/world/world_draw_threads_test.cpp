// The draw list built on several threads against the same list built on one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/world/camera.h"
#include "engine/world/mesh_renderer.h"
#include "engine/world/particle_system.h"
#include "engine/world/world_draw.h"
#include "tests/support/counting_new.h"

namespace engine::world {
namespace {

// A closed box, optionally double-sided and with its top on a raised layer (a decal-like sort bias).
MeshPtr box(Color c, bool double_sided, bool layered) {
  auto m = std::make_shared<Mesh>();
  m->vertices = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                 {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
  m->triangles = {{0, 3, 2}, {0, 2, 1}, {4, 5, 6}, {4, 6, 7}, {0, 4, 7}, {0, 7, 3},
                  {1, 2, 6}, {1, 6, 5}, {3, 7, 6}, {3, 6, 2}, {0, 1, 5}, {0, 5, 4}};
  for (std::size_t t = 0; t < m->triangles.size(); ++t)
    m->triangle_colors.push_back({c.r, c.g * static_cast<float>(t + 1) / 12.0f, c.b, c.a});
  m->double_sided = double_sided;
  if (layered) m->triangle_layers = {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0};
  return m;
}

// Boxes in chains of three (turned, scaled, some mirrored), some reaching through the near plane or
// past the far one, one hidden, and a particle burst; the camera at the origin looking down +z.
struct Scene {
  Engine engine;
  Camera* camera = nullptr;
  std::vector<Object*> roots;

  explicit Scene(int chains) {
    Object* cam = Object::create("Main Camera");
    camera = &cam->add<Camera>();
    camera->far_clip = 40;
    const MeshPtr meshes[] = {box(Color::rgb8(200, 90, 40), false, false), box(Color::rgb8(40, 160, 220), true, false),
                              box(Color::rgb8(230, 230, 60), false, true)};
    Random random(11);
    for (int c = 0; c < chains; ++c) {
      Object* parent = nullptr;
      for (int depth = 0; depth < 3; ++depth) {
        Object* o = Object::create("part", parent);
        Transform& t = o->transform();
        if (depth == 0) {
          // Depths from behind the camera to beyond the far plane; most in between.
          t.local_position = {random.range(-6.0f, 6.0f), random.range(-4.0f, 4.0f), random.range(-1.0f, 45.0f)};
          roots.push_back(o);
        } else {
          t.local_position = {random.range(-0.8f, 0.8f), 0.9f, random.range(-0.3f, 0.3f)};
        }
        t.set_local_euler_angles({random.range(0.0f, 360.0f), random.range(0.0f, 360.0f), random.range(0.0f, 360.0f)});
        const float mirror = random.value() < 0.2f ? -1.0f : 1.0f;
        t.local_scale = {mirror * random.range(0.5f, 1.5f), random.range(0.5f, 1.5f), random.range(0.5f, 1.5f)};
        auto& r = o->add<MeshRenderer>(meshes[random.range(0, 3)], Color{1, random.range(0.5f, 1.0f), 1, 1});
        r.visible = random.value() > 0.05f;
        parent = o;
      }
    }
    // One box right in front of the camera: clipped at the near plane.
    Object* close = Object::create("close");
    close->transform().local_position = {0, 0, 0.4f};
    close->add<MeshRenderer>(meshes[1]);

    ParticleSettings s;
    s.shape = EmitterShape::sphere;
    s.bursts = {{0, 20, 1}};
    Object* fx = Object::create("fx");
    fx->transform().local_position = {0, 0, 6};
    fx->add<ParticleSystem>(s).play();
    engine.step(1.0f / 30);
  }
};

// Equal to the bit, field by field.
void expect_same_lists(std::span<const ScreenTriangle> got, std::span<const ScreenTriangle> want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(ScreenTriangle)), 0)
        << "triangle " << i << " of " << got.size() << ": order " << got[i].order << " vs " << want[i].order;
}

TEST(WorldDrawListThreads, TheListIsTheSameOnAnyNumberOfThreads) {
  struct Case {
    int chains;
    int threads;
    std::size_t triangles_per_thread;
  };
  const Case cases[] = {
      {40, 2, 1},    {40, 3, 1},   {40, 4, 100}, {40, 7, 1},
      {1, 8, 1},     // more threads than renderers: some runs are empty
      {40, 4, 100000},  // too little work to split: one thread builds it all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.chains << " chains, " << c.threads << " threads");
    Scene scene(c.chains);
    WorldDrawList one(1), many(c.threads, c.triangles_per_thread);
    for (int frame = 0; frame < 3; ++frame) {
      // The scene moves between frames; both lists follow it.
      for (Object* root : scene.roots) root->transform().local_position.x += 0.25f;
      one.build(scene.camera);
      many.build(scene.camera);
      expect_same_lists(many.triangles(), one.triangles());
      if (c.chains > 1) {
        ASSERT_GT(one.triangles().size(), 500u) << "the scene draws plenty";
      }
    }
  }
}

TEST(WorldDrawListThreads, ASteadySplitBuildAllocatesNothing) {
  Scene scene(40);
  WorldDrawList list(4, 1);
  for (int i = 0; i < 3; ++i) list.build(scene.camera);  // threads started, buffers at their size
  const long before = bongaro::testing::allocation_count.load();
  for (int i = 0; i < 20; ++i) list.build(scene.camera);
  EXPECT_EQ(bongaro::testing::allocation_count.load() - before, 0);
  EXPECT_FALSE(list.triangles().empty());
}

}  // namespace
}  // namespace engine::world
