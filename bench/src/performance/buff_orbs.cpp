// The buff orbs' share of a frame: their simulation and draw (the world's round dots) in the game's
// camera, and one press's collection test over every orb effect. Targets: no heap allocation in a
// steady frame or in a press that takes nothing; a press well under a millisecond.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/sdl/frontend.h"
#include "engine/world/camera.h"
#include "engine/world/particle_system.h"
#include "src/performance/buff_manager.h"
#include "src/scenes/buff_orbs.h"
#include "tests/support/counting_new.h"

namespace {

using engine::Object;

struct Scene {
  engine::Engine engine;
  std::unique_ptr<engine::sdl::Frontend> frontend;
  bongaro::BuffManager* buff = nullptr;

  Scene() {
    engine::sdl::FrontendOptions options;
    options.headless = true;
    options.draw_every_frame = true;
    std::string error;
    frontend = engine::sdl::Frontend::create(options, error);
    if (!frontend) {
      std::fprintf(stderr, "orb bench: %s\n", error.c_str());
      std::exit(1);
    }
    frontend->install(engine);
    Object* cam = Object::create("Main Camera");
    cam->transform().local_position = {0, 2.4f, -7.5f};
    cam->transform().set_local_euler_angles({8, 0, 0});
    cam->add<engine::world::Camera>().field_of_view = 50;
    Object* world = Object::create("World");
    Object* manager = Object::create("TitleManager");
    buff = &manager->add<bongaro::BuffManager>();
    buff->_particleSystem = bongaro::scenes::build_buff_orbs(world);
    // Long enough for the orbs to reach their steady number.
    for (int i = 0; i < 60 * 40; ++i) engine.step(1.0f / 60);
  }
  std::size_t orbs() const {
    std::size_t n = 0;
    for (auto* e : buff->_particleSystem) n += e->particle_count();
    return n;
  }
};

void BM_OrbFrame(benchmark::State& state) {
  Scene scene;
  const long before = bongaro::testing::allocation_count.load();
  constexpr int kFrames = 600;
  for (int i = 0; i < kFrames; ++i) scene.engine.step(1.0f / 60);
  const long news = bongaro::testing::allocation_count.load() - before;
  for (auto _ : state) scene.engine.step(1.0f / 60);
  state.counters["new_per_steady_frame"] = static_cast<double>(news) / kFrames;
  state.counters["orbs"] = static_cast<double>(scene.orbs());
  static bool printed = false;  // the library calls this more than once
  if (!printed)
    std::printf("orbs: %zu live; heap allocations per steady frame %.3f (target 0)\n", scene.orbs(),
                static_cast<double>(news) / kFrames);
  printed = true;
}
BENCHMARK(BM_OrbFrame)->Unit(benchmark::kMillisecond);

// A press in a corner no orb reaches: the whole test runs and nothing is taken.
void BM_TouchMiss(benchmark::State& state) {
  Scene scene;
  scene.buff->Touch(0, {2, 2});  // the reused buffer grows once
  const long before = bongaro::testing::allocation_count.load();
  constexpr int kPresses = 1000;
  for (int i = 0; i < kPresses; ++i) scene.buff->Touch(0, {2, 2});
  const long news = bongaro::testing::allocation_count.load() - before;
  for (auto _ : state) scene.buff->Touch(0, {2, 2});
  state.counters["new_per_press"] = static_cast<double>(news) / kPresses;
  static bool printed = false;
  if (!printed)
    std::printf("press over %zu orbs: heap allocations per press %.3f (target 0); its time below (target < 1 ms)\n",
                scene.orbs(), static_cast<double>(news) / kPresses);
  printed = true;
}
BENCHMARK(BM_TouchMiss)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
