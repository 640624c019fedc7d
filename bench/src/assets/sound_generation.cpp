// Time to synthesise the game's sounds, which happens once at start-up (target: under 100 ms for
// all of them), and the audio seconds produced per second of work.
#include <benchmark/benchmark.h>

#include "src/assets/sound_clips.h"

namespace {

template <class Generate>
void run(benchmark::State& state, Generate generate) {
  double audio_seconds = 0.0;
  for (auto _ : state) {
    auto clips = generate();
    benchmark::DoNotOptimize(clips.data());
    audio_seconds = 0.0;
    for (const auto& clip : clips) audio_seconds += clip.length_seconds();
  }
  state.counters["audio_s"] = audio_seconds;
  state.counters["audio_s_per_s"] =
      benchmark::Counter(audio_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MusicClips(benchmark::State& state) { run(state, bongaro::assets::generate_music_clips); }
void BM_InstrumentClips(benchmark::State& state) { run(state, bongaro::assets::generate_instrument_clips); }
void BM_AllSounds(benchmark::State& state) {
  run(state, [] {
    auto clips = bongaro::assets::generate_music_clips();
    auto instruments = bongaro::assets::generate_instrument_clips();
    for (auto& clip : instruments) clips.push_back(std::move(clip));
    return clips;
  });
}

BENCHMARK(BM_MusicClips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstrumentClips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllSounds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
