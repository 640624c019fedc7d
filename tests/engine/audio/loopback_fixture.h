#pragma once
// A loopback mixer per test, and clips whose rendered output is easy to reason about.
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/mixer.h"
#include "tests/engine/audio/signal_measure.h"

namespace audio_test {

constexpr int kRate = 44100;

inline engine::audio::ClipRef constant_clip(float level, double seconds, const char* name = "constant") {
  engine::audio::ClipData data;
  data.name = name;
  data.samples.assign(static_cast<std::size_t>(seconds * kRate), level);
  return engine::audio::Clip::make(std::move(data));
}

inline engine::audio::ClipRef tone_clip(double hz, double seconds, float level = 0.5f) {
  engine::audio::ClipData data;
  data.name = "tone";
  data.samples = harmonic_tone(hz, seconds, kRate, level);
  return engine::audio::Clip::make(std::move(data));
}

class Loopback : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mixer.open(engine::audio::Mode::loopback, kRate)); }

  // The next `frames` frames of the mix, left channel (sources are centred: both are equal).
  std::vector<float> render(int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    mixer.render(out.data(), frames);
    return left_channel(out);
  }
  std::vector<float> render_seconds(double seconds) { return render(static_cast<int>(seconds * kRate)); }

  engine::audio::Mixer mixer;
};

}  // namespace audio_test
