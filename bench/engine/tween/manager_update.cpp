// Cost of the tween pass: 1,000 running value tweens (and 100 ten-step sequences) advanced once a
// frame, and heap allocations per frame once running (expected 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/tween/sequence.h"
#include "engine/tween/transform_tweens.h"
#include "engine/tween/tween_manager.h"
#include "engine/tween/value_tween.h"
#include "tests/support/counting_new.h"

namespace {

void BM_ValueTweens(benchmark::State& state) {
  engine::Engine e;
  engine::install_tweens(e);
  const int n = static_cast<int>(state.range(0));
  // Sized once before the tweens are made: each getter and setter holds a pointer into this
  // buffer, so growing it later would leave them dangling.
  std::vector<float> values(static_cast<std::size_t>(n));
  engine::Object* owner = engine::Object::create("owner");
  for (int i = 0; i < n; ++i) {
    float* v = &values[static_cast<std::size_t>(i)];
    // Loops without end, so all n tweens keep running however many iterations the benchmark picks;
    // finite ones would finish and leave later frames with less work.
    engine::tween_float(owner, [v] { return *v; }, [v](float x) { *v = x; }, 1, 2).set_loops(-1, engine::LoopType::yoyo);
  }
  // Two whole engine steps run before the counter is read, so what these first frames allocate
  // stays out of allocs_per_frame.
  e.step(0.016f);
  e.step(0.016f);
  long before = bongaro::testing::allocation_count.load();
  long frames = 0;
  for (auto _ : state) {
    // Calls the manager directly instead of stepping the engine, so the timing covers the tween
    // pass alone.
    engine::tween_manager().update(0.016f);
    ++frames;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(bongaro::testing::allocation_count.load() - before) / static_cast<double>(frames);
  state.counters["tweens"] = static_cast<double>(engine::tween_manager().active_count());
  benchmark::DoNotOptimize(values.data());
}
BENCHMARK(BM_ValueTweens)->Arg(1000);

void BM_LoopingSequences(benchmark::State& state) {
  engine::Engine e;
  engine::install_tweens(e);
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    engine::Object* icon = engine::Object::create("icon");
    engine::Sequence s = engine::make_sequence(icon);
    for (int k = 0; k < 5; ++k) {
      // Five passes append ten steps, 0.1 s and 0.2 s in turn, 1.5 s together; with the 0.5 s
      // interval one loop lasts 2 s, or 125 updates of 0.016 s.
      s.append(engine::tween_scale_y(icon, 1.2f, 0.1f)).append(engine::tween_local_rotate(icon, {0, 0, 10}, 0.2f));
    }
    s.append_interval(0.5f).set_loops(-1);
  }
  e.step(0.016f);
  e.step(0.016f);
  long before = bongaro::testing::allocation_count.load();
  long frames = 0;
  for (auto _ : state) {
    engine::tween_manager().update(0.016f);
    ++frames;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(bongaro::testing::allocation_count.load() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_LoopingSequences)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
