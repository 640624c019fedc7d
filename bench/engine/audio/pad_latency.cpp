// Pad presses: the time from a pointer-down event to the first mixed sample of its note, and the
// cost of handling a press (note, beats of a troop of three, score save, effect).
//
// The latency run plays the audio device's part on a loopback mixer: game frames (60 per second)
// and audio buffers (one mixed every buffer period) run on one simulated clock on which the two do
// not share a phase, as on a device. A press is delivered at a frame's input phase, like the
// platform's pointer events; its latency is the wait until the next buffer is mixed plus the
// offset of the note's first sample inside the buffer that carries it (a probe sound, loud from its
// first sample, stands in for the instrument so that the level shows where it begins). A note that
// started only
// with a later frame would show up to a frame (16.7 ms) more. Target: at most one audio buffer.
// The host time a press takes (BM_PadPress, microseconds) is printed beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/platform/preference_store.h"
#include "engine/tween/tween_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"
#include "src/assets/gorilla.h"
#include "src/game/title_manager.h"
#include "src/performance/audio_effect.h"
#include "src/performance/bongaro_manager.h"
#include "src/scenes/game_scene.h"
#include "src/scenes/performance_scene.h"
#include "src/scenes/ui_builder.h"
#include "src/state/key.h"
#include "tests/support/pad_scene.h"

namespace {

constexpr int kRate = engine::audio::Mixer::kDefaultSampleRate;
constexpr double kFrame = 1.0 / 60.0;

// The game scene's pads, beat manager, effects and audio player around a switched-off
// TitleManager, so nothing but the pads runs.
struct PadScene {
  engine::PreferenceStore store;
  engine::audio::Mixer mixer;
  engine::Engine engine;
  bongaro::scenes::GameScene g;
  bongaro::BongaroManager* bongaro = nullptr;

  PadScene() {
    engine::log::configure(engine::log::Level::warn);
    engine::install_tweens(engine);
    engine::set_preferences(&store);
    store.set_int("today", 100);
    store.set_int("soundid", 3);
    bongaro::Key::Init();
    if (!mixer.open(engine::audio::Mode::loopback, kRate)) std::fprintf(stderr, "no loopback mixer\n");

    bongaro::testing::build_pad_scene(g);
    bongaro = g.title->bongaro;
    bongaro::AudioEffect::main->SetVolume(1, 1);
    bongaro->KeybordCreate();
    for (int i = 0; i < 3; ++i)
      bongaro::TitleManager::gorillas().push_back(bongaro::assets::build_gorilla(1 + i, g.world));
    engine.step(static_cast<float>(kFrame));
  }
  ~PadScene() {
    bongaro::TitleManager::gorillas().clear();
    engine::set_preferences(nullptr);
  }

  engine::Vec2 pad_center(int pad) const {
    auto q = engine::find("pad" + std::to_string(pad))->get<engine::ui::RectTransform>()->corners();
    return {(q[0].x + q[2].x) / 2, (q[0].y + q[2].y) / 2};
  }
};

// Host time of one press and release (the whole press runs inside its pointer-down event).
void BM_PadPress(benchmark::State& state) {
  PadScene scene;
  const engine::Vec2 at = scene.pad_center(7);
  auto& pointers = engine::ui::pointer_dispatcher();
  const float before = bongaro::Key::dailyScoreF();
  for (auto _ : state) {
    pointers.pointer_down(at, 1);
    pointers.pointer_up(at, 1);
    // Past the beat lockout, so every press beats.
    state.PauseTiming();
    scene.engine.step(0.11f);
    state.ResumeTiming();
  }
  // Each press beats the lead and the troop of three: 4 points.
  state.counters["points_per_press"] =
      static_cast<double>(bongaro::Key::dailyScoreF() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PadPress)->Unit(benchmark::kMicrosecond);

struct Latency {
  int buffer_frames = 0;
  std::vector<double> ms;
  int missed = 0;          // presses whose note never showed up
  int late = 0;            // notes not in the first buffer mixed after their press
  int max_offset = 0;      // the note's first sample inside its buffer, frames
  double max_event_us = 0; // host time of the pointer-down event
};

Latency measure_latency(int buffer_frames, int presses) {
  PadScene scene;
  Latency out;
  out.buffer_frames = buffer_frames;
  const double buffer_s = static_cast<double>(buffer_frames) / kRate;
  std::vector<float> mix(static_cast<std::size_t>(buffer_frames) * 2);
  auto& pointers = engine::ui::pointer_dispatcher();

  double now = 0, next_frame = 0, next_buffer = 0.0037;  // unrelated phases
  double next_press = 0.5;
  int pad = 0;
  bool waiting = false;  // a pressed note not yet heard
  double pressed_at = 0;
  int buffers_since = 0;
  // The instruments' attacks start from silence, which would hide where a note begins; a probe
  // sound that is loud from its first sample stands in for the selected one.
  const auto sound = static_cast<std::size_t>(bongaro::Key::soundid());
  engine::audio::ClipData probe;
  probe.name = "probe";
  probe.sample_rate = kRate;
  probe.samples.assign(kRate, 0.5f);
  scene.bongaro->instrumentSE[sound] = engine::audio::Clip::make(std::move(probe));
  scene.bongaro->startTimes[sound] = 0;
  while (static_cast<int>(out.ms.size()) + out.missed < presses) {
    if (next_frame <= next_buffer) {
      now = next_frame;
      next_frame += kFrame;
      if (!waiting && now >= next_press) {
        const engine::Vec2 at = scene.pad_center(pad);
        const auto t0 = std::chrono::steady_clock::now();
        pointers.pointer_down(at, 1);
        const auto t1 = std::chrono::steady_clock::now();
        pointers.pointer_up(at, 1);
        out.max_event_us = std::max(out.max_event_us, std::chrono::duration<double, std::micro>(t1 - t0).count());
        pressed_at = now;
        buffers_since = 0;
        waiting = true;
      }
      scene.engine.step(static_cast<float>(kFrame));
    } else {
      now = next_buffer;
      next_buffer += buffer_s;
      scene.mixer.render(mix.data(), buffer_frames);
      if (!waiting) continue;
      ++buffers_since;
      for (int i = 0; i < buffer_frames; ++i) {
        if (std::abs(mix[static_cast<std::size_t>(2 * i)]) > 1e-3f) {
          out.ms.push_back((now + static_cast<double>(i) / kRate - pressed_at) * 1000.0);
          if (buffers_since > 1) ++out.late;
          out.max_offset = std::max(out.max_offset, i);
          waiting = false;
          break;
        }
      }
      if (waiting && now - pressed_at > 0.5) {
        ++out.missed;
        waiting = false;
      }
      if (!waiting) {
        // Silence again before the next press; presses wander over the pads and the clocks' phases.
        scene.bongaro->audios[static_cast<std::size_t>(pad)]->stop();
        pad = (pad + 4) % 15;
        next_press = now + 0.2 + 0.0071 * static_cast<double>(out.ms.size() % 13);
      }
    }
  }
  return out;
}

void report_latency() {
  std::printf("\npad press -> first mixed sample of its note (loopback %d Hz, 60 frames/s)\n", kRate);
  bool all_met = true;
  for (int frames : {256, 512, 1024}) {
    Latency l = measure_latency(frames, 300);
    std::sort(l.ms.begin(), l.ms.end());
    double mean = 0;
    for (double v : l.ms) mean += v;
    mean = l.ms.empty() ? 0 : mean / static_cast<double>(l.ms.size());
    const double worst = l.ms.empty() ? 0 : l.ms.back();
    const double p99 = l.ms.empty() ? 0 : l.ms[static_cast<std::size_t>(0.99 * static_cast<double>(l.ms.size() - 1))];
    const double target = 1000.0 * frames / kRate;
    const bool met = l.missed == 0 && worst <= target;
    all_met = all_met && met;
    std::printf("  %4d-frame buffers: %zu presses, mean %.2f ms, p99 %.2f ms, worst %.2f ms"
                "  | target: at most one buffer = %.2f ms -> %s\n"
                "                     notes late by a buffer or more: %d, missed: %d, first sample at frame %d"
                " of its buffer at the latest; pointer-down event took %.1f us at most\n",
                frames, l.ms.size(), mean, p99, worst, target, met ? "met" : "NOT MET", l.late, l.missed,
                l.max_offset, l.max_event_us);
  }
  std::printf("pad latency target %s\n", all_met ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  report_latency();
  return 0;
}
