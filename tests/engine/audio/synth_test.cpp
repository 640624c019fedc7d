/*
 * Renders signals from the synth functions at 44100 Hz and compares their measured frequency, peak
 * or RMS level with values worked out by hand. The partial and glide tests start from a zeroed
 * one-second buffer, passed together with its rate and a wrap flag. Slices are taken at chosen
 * offsets so that attacks, glides and filter transients are over before the measurement starts.
 */
#include "engine/audio/synth.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/audio/signal_measure.h"

namespace {

using namespace engine::audio::synth;
using audio_test::fundamental_hz;
using audio_test::peak;
using audio_test::rms;
using audio_test::slice;

constexpr int kRate = 44100;

TEST(SynthNoise, IsASeededSequence) {
  Noise a(7), b(7), c(8);
  bool differs = false;
  double sum = 0.0;
  for (int i = 0; i < 10000; ++i) {
    const double x = a.uniform();
    EXPECT_EQ(x, b.uniform());
    // The |= does not short-circuit, so c advances in every pass and stays at the same index as a
    // and b.
    differs |= x != c.uniform();
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
    sum += x;
  }
  EXPECT_TRUE(differs);
  // The mean of 10000 uniform draws scatters by about 0.003, so 0.02 is a wide margin.
  EXPECT_NEAR(sum / 10000.0, 0.5, 0.02);
}

TEST(SynthPartial, HasItsFrequencyAndDecayTime) {
  std::vector<float> out(kRate, 0.0f);
  add_partial({&out, kRate, false}, 0, {.hz = 330.0, .amplitude = 0.8, .attack = 0.001, .decay = 0.2});
  EXPECT_NEAR(fundamental_hz(slice(out, 2000, 4096), kRate, 50.0, 2000.0), 330.0, 0.5);
  const double early = peak(slice(out, 441, 441));                 // around 10 ms
  const double one_decay_later = peak(slice(out, 441 + 8820, 441));  // 200 ms later
  // 8820 samples are 0.2 s, exactly one decay time, so the level must fall to 1/e, about 0.368.
  EXPECT_NEAR(one_decay_later / early, std::exp(-1.0), 0.03);
  EXPECT_EQ(out[0], 0.0f) << "starts from silence";
}

TEST(SynthPartial, WrapsItsTailToTheStartOnlyWhenAsked) {
  for (const bool wrap : {false, true}) {
    SCOPED_TRACE(wrap);
    std::vector<float> out(kRate, 0.0f);
    // Starts 100 ms before the buffer ends with a 0.5 s decay, so most of the tail has no room
    // left.
    add_partial({&out, kRate, wrap}, kRate - 4410, {.hz = 440.0, .decay = 0.5});
    EXPECT_EQ(peak(slice(out, 0, 4410)) > 0.5f, wrap);
  }
}

TEST(SynthGlide, SettlesOnItsTargetFrequency) {
  std::vector<float> out(kRate, 0.0f);
  add_glide({&out, kRate, false}, 0, {.from_hz = 400.0, .to_hz = 100.0, .glide = 0.02, .decay = 1.0});
  // Sample 11025 is 0.25 s in, more than twelve glide times of 0.02 s.
  EXPECT_NEAR(fundamental_hz(slice(out, 11025, 8192), kRate, 40.0, 1000.0), 100.0, 1.0);
}

TEST(SynthBiquad, PassesAndStopsTheRightBands) {
  // The filter comes in by value, so each run works on its own copy.
  auto gain = [](Biquad filter, double hz) {
    std::vector<float> out(kRate / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = filter.process(static_cast<float>(std::sin(2.0 * 3.14159265358979 * hz * static_cast<double>(i) / kRate)));
    // Skips the first quarter second while the filter settles. A unit sine has an RMS of
    // 1/sqrt(2), so the factor turns the result into amplitude gain.
    return rms(slice(out, kRate / 4, kRate / 4)) * std::sqrt(2.0);
  };
  struct Case {
    const char* name;
    Biquad filter;
    double hz;
    double low, high;
  };
  const Case cases[] = {
      {"lowpass pass", Biquad::lowpass(1000, 0.707, kRate), 100, 0.95, 1.05},
      {"lowpass stop", Biquad::lowpass(1000, 0.707, kRate), 8000, 0.0, 0.03},
      {"highpass pass", Biquad::highpass(1000, 0.707, kRate), 8000, 0.95, 1.05},
      {"highpass stop", Biquad::highpass(1000, 0.707, kRate), 100, 0.0, 0.03},
      {"bandpass centre", Biquad::bandpass(2000, 4.0, kRate), 2000, 0.95, 1.05},
      {"bandpass below", Biquad::bandpass(2000, 4.0, kRate), 500, 0.0, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double g = gain(c.filter, c.hz);
    EXPECT_GE(g, c.low);
    EXPECT_LE(g, c.high);
  }
}

TEST(SynthNormalize, ScalesToThePeakAndLeavesSilenceAlone) {
  std::vector<float> x = {0.1f, -0.4f, 0.2f};
  normalize(x, 0.8f);
  // The largest magnitude is 0.4, so everything is doubled and signs are kept.
  EXPECT_FLOAT_EQ(x[1], -0.8f);
  EXPECT_FLOAT_EQ(x[0], 0.2f);
  std::vector<float> silent(4, 0.0f);
  normalize(silent, 0.8f);
  EXPECT_EQ(peak(silent), 0.0f);
}

TEST(SynthNote, FollowsEqualTemperament) {
  EXPECT_DOUBLE_EQ(note_hz(69), 440.0);
  // Nine semitones below 440 Hz: 440 * 2^(-9/12).
  EXPECT_NEAR(note_hz(60), 261.6256, 1e-3);
  EXPECT_NEAR(note_hz(72) / note_hz(60), 2.0, 1e-12);
}

}  // namespace
