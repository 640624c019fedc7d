// Cost of the frame loop: 1,000 active components and 1,000 routines, one fixed step per frame.
// Also counts heap allocations per step (expected 0 once warm).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "tests/support/counting_new.h"

namespace {

using namespace engine;

class Spinner : public ComponentOf<Spinner> {
 public:
  float angle = 0;
  void fixed_update() override { angle += 90.0f * engine::time().delta_time(); }
  void update() override { angle *= 0.999f; }
};

Routine sleeps() { co_await wait_seconds(1e6f); }
Routine ticks(int* counter) {
  while (true) {
    co_await next_fixed_step();
    ++*counter;
  }
}

// kind 0: routines asleep (checked each frame, never resumed); kind 1: every routine resumes each step.
void run(benchmark::State& state, int kind) {
  Engine engine;
  int ticked = 0;
  Object* root = Object::create("root");
  for (int i = 0; i < 1000; ++i) {
    // A shallow tree: 100 groups of 10.
    Object* parent = i % 10 == 0 ? Object::create("group" + std::to_string(i / 10), root) : root->children().back();
    Object* o = Object::create("spinner" + std::to_string(i), parent);
    o->add<Spinner>();
    start_routine(o, kind == 0 ? sleeps() : ticks(&ticked));
  }
  const float dt = engine::time().fixed_delta_time();
  for (int i = 0; i < 10; ++i) engine.step(dt);
  const long before = bongaro::testing::allocation_count.load();
  for (auto _ : state) engine.step(dt);
  const long allocated = bongaro::testing::allocation_count.load() - before;
  state.counters["allocs_per_step"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
  state.counters["routines"] = static_cast<double>(running_routine_count());
  benchmark::DoNotOptimize(ticked);
}

void BM_FixedStepsWithSleepingRoutines(benchmark::State& state) { run(state, 0); }
void BM_FixedStepsWithTickingRoutines(benchmark::State& state) { run(state, 1); }

BENCHMARK(BM_FixedStepsWithSleepingRoutines)->Iterations(10000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FixedStepsWithTickingRoutines)->Iterations(10000)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
