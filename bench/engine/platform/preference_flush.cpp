// Cost of one durable flush of the preference store as the game holds it (61 keys: ints, floats
// and texts, the history lists among them) after one value changed, the way the 3 s autosave
// flushes during play. Target: under 1 ms a flush.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "engine/platform/preference_store.h"

namespace {

void BM_FlushAfterOneChange(benchmark::State& state) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("bench-prefs-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  {
    auto store = engine::PreferenceStore::open(dir / "preferences.sqlite3");
    for (int i = 0; i < 40; ++i) store->set_int("int" + std::to_string(i), i);
    for (int i = 0; i < 6; ++i) store->set_float("float" + std::to_string(i), static_cast<float>(i) * 0.5f);
    // Stored lists are Base64 texts of some hundred bytes.
    for (int i = 0; i < 15; ++i) store->set_string("text" + std::to_string(i), std::string(200, 'A' + static_cast<char>(i)));
    store->flush();
    int score = 0;
    for (auto _ : state) {
      store->set_int("int0", ++score);
      if (!store->flush()) state.SkipWithError("flush failed");
    }
    state.counters["keys"] = static_cast<double>(store->entries().size());
    state.counters["target_ms"] = 1.0;
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FlushAfterOneChange)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
