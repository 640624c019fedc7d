// Per-frame cost of the 3D world with a full troop: animating 100 gorillas, simulating particles and
// building the sorted triangle list, plus heap allocations per frame once warmed up (should be 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/world/animator.h"
#include "engine/world/camera.h"
#include "engine/world/mesh_renderer.h"
#include "engine/world/particle_system.h"
#include "engine/world/world_draw.h"
#include "src/assets/gorilla.h"
#include "src/assets/stage.h"
#include "tests/support/counting_new.h"

namespace {

}  // namespace

namespace {

using engine::Object;
using engine::Quat;
using engine::Vec3;

struct Troop {
  engine::Engine engine;
  engine::world::Camera* camera = nullptr;
  std::vector<engine::world::Animator*> animators;
  engine::world::ParticleSystem* fx = nullptr;

  explicit Troop(int gorillas) {
    Object* cam = Object::create("Main Camera");
    cam->transform().local_position = {0, 1.6f, -7};
    cam->transform().local_rotation = Quat::euler({8, 0, 0});
    camera = &cam->add<engine::world::Camera>();
    bongaro::assets::build_stage(nullptr);
    for (int i = 0; i < gorillas; ++i) {
      Object* g = bongaro::assets::build_gorilla(i % bongaro::assets::kSkinCount, nullptr);
      g->transform().local_position = {static_cast<float>(i % 10) - 4.5f, 0, static_cast<float>(i / 10) * 0.8f};
      g->transform().local_rotation = Quat::euler({0, 180, 0});
      auto* a = g->get<engine::world::Animator>();
      a->set_float("Offset", static_cast<float>(i) / static_cast<float>(gorillas));
      animators.push_back(a);
    }
    Object* fx_obj = Object::create("vfx");
    engine::world::ParticleSettings s;
    s.looping = true;
    s.rate_over_time = 200;
    s.start_lifetime = {2, 3};
    s.gravity = {0, -2, 0};
    s.max_particles = 1000;
    fx = &fx_obj->add<engine::world::ParticleSystem>(s);
    fx->play();
  }

  // A beat on every gorilla, as a press with a full troop makes.
  void beat() {
    for (auto* a : animators) {
      a->play("ChestHit", 0, 0.32f);
      a->set_speed(2);
      a->advance(0.32f);
    }
  }
};

void BM_AnimateTroop(benchmark::State& state) {
  Troop troop(static_cast<int>(state.range(0)));
  int frame = 0;
  for (auto _ : state) {
    if (frame++ % 10 == 0) troop.beat();
    for (auto* a : troop.animators) a->advance(1.0f / 60);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimateTroop)->Arg(1)->Arg(100);

void BM_Particles(benchmark::State& state) {
  Troop troop(0);
  for (int i = 0; i < 600; ++i) troop.fx->simulate(1.0f / 60);  // warm to a full pool
  for (auto _ : state) troop.fx->simulate(1.0f / 60);
  state.counters["particles"] = static_cast<double>(troop.fx->particle_count());
}
BENCHMARK(BM_Particles);

void BM_TriangleList(benchmark::State& state) {
  Troop troop(static_cast<int>(state.range(0)));
  for (auto* a : troop.animators) a->advance(0.3f);
  engine::world::WorldDrawList draw;
  draw.build(troop.camera);
  for (auto _ : state) {
    draw.build(troop.camera);
    benchmark::DoNotOptimize(draw.triangles().data());
  }
  std::size_t source = 0;
  for (auto* r : engine::world::MeshRenderer::all()) source += r->mesh->triangle_count();
  state.counters["scene_triangles"] = static_cast<double>(source);
  state.counters["drawn_triangles"] = static_cast<double>(draw.triangles().size());
}
BENCHMARK(BM_TriangleList)->Arg(1)->Arg(100);

// A whole frame of the world (animation, particles, triangle list), then the heap allocations of
// 100 further frames once the buffers have grown.
void BM_WorldFrame(benchmark::State& state) {
  Troop troop(100);
  engine::world::WorldDrawList draw;
  auto frame = [&](int n) {
    if (n % 10 == 0) troop.beat();
    for (auto* a : troop.animators) a->advance(1.0f / 60);
    troop.fx->simulate(1.0f / 60);
    draw.build(troop.camera);
  };
  int n = 0;
  for (int i = 0; i < 1200; ++i) frame(n++);  // until the particle pool and lists stop growing
  long before = bongaro::testing::allocation_count.load();
  for (int i = 0; i < 100; ++i) frame(n++);
  long steady = bongaro::testing::allocation_count.load() - before;
  for (auto _ : state) frame(n++);
  state.counters["allocations_per_frame"] = static_cast<double>(steady) / 100.0;
  const auto& mesh_count = engine::world::MeshRenderer::all();
  state.counters["renderers"] = static_cast<double>(mesh_count.size());
}
BENCHMARK(BM_WorldFrame);

// Building one gorilla (meshes are shared after the first of a skin) and its triangle count.
void BM_BuildGorilla(benchmark::State& state) {
  engine::Engine engine;
  for (auto _ : state) {
    Object* g = bongaro::assets::build_gorilla(static_cast<int>(state.range(0)), nullptr);
    std::size_t n = 0;
    for (auto* r : g->get_all_in_children<engine::world::MeshRenderer>()) n += r->mesh->triangle_count();
    state.counters["triangles"] = static_cast<double>(n);
    engine::destroy(g);
    state.PauseTiming();
    engine.step(0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildGorilla)->DenseRange(0, 9);

}  // namespace

BENCHMARK_MAIN();
