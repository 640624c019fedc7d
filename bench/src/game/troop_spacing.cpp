// The troop's spacing, run on every fixed step: every member against every other (O(n^2) by
// design). Target: under 1 ms per step with 300 members (target_ms beside the figure).
#include <benchmark/benchmark.h>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "src/game/title_manager.h"
#include "tests/support/counting_new.h"

namespace {

using engine::Object;

void BM_ZodezersKeepDistance(benchmark::State& state) {
  engine::Engine engine;
  Object* holder = Object::create("TitleManager");
  holder->set_active(false);
  auto& title = holder->add<bongaro::TitleManager>();
  auto& troop = bongaro::TitleManager::gorillas();
  troop.clear();
  engine::Random random(3);
  for (int i = 0; i < state.range(0); ++i) {
    Object* g = Object::create("member");
    const float dx = i % 2 == 0 ? random.range(-1.0f, 0.0f) : random.range(0.0f, 1.0f);
    g->transform().set_position({dx, 0, 1.2f + random.range(-1.0f, 1.0f)});
    troop.push_back(g);
  }
  // Measured both while the crowd spreads out and once it has settled; the first step sizes the
  // scratch lists.
  title.ZodezersKeepDistance();
  const long before = bongaro::testing::allocation_count.load();
  for (auto _ : state) title.ZodezersKeepDistance();
  state.counters["new_per_step"] = benchmark::Counter(
      static_cast<double>(bongaro::testing::allocation_count.load() - before), benchmark::Counter::kAvgIterations);
  state.counters["target_ms"] = 1.0;
  troop.clear();
}
BENCHMARK(BM_ZodezersKeepDistance)->ArgName("members")->Arg(20)->Arg(300)->Iterations(3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
