#pragma once
// Building blocks for synthesising clips in code: a seeded noise source, filters, decaying
// partials and glides. Everything is deterministic: the same calls give the same samples.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::audio::synth {

// Frequency of a MIDI note number (69 = A4 = 440 Hz; 60 = C4).
double note_hz(double midi_note);

inline std::size_t frames_for(double seconds, int sample_rate) {
  return seconds > 0.0 ? static_cast<std::size_t>(seconds * sample_rate + 0.5) : 0;
}

// A seeded generator for noise and random choices. Its sequence is fixed here (SplitMix64) so that
// synthesised content stays identical whatever other generators the program uses.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next_u64();
  double uniform();                        // [0, 1)
  double range(double low, double high);   // [low, high)
  float white() { return static_cast<float>(range(-1.0, 1.0)); }

 private:
  std::uint64_t state_;
};

// A second-order filter (the usual audio-cookbook forms), processing one sample at a time.
class Biquad {
 public:
  static Biquad lowpass(double hz, double q, int sample_rate);
  static Biquad highpass(double hz, double q, int sample_rate);
  static Biquad bandpass(double hz, double q, int sample_rate);  // 0 dB peak gain
  float process(float x);

 private:
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Where new sound goes into a buffer. With `wrap`, sound running past the end continues at the
// start, which makes a buffer that loops without a seam.
struct Target {
  std::vector<float>* samples;
  int sample_rate = 44100;
  bool wrap = false;
};

// A sine that rises linearly over `attack` seconds and then decays exponentially with time
// constant `decay` seconds, starting at frame `start`. Stops once it is inaudible (-80 dB).
struct Partial {
  double hz = 440.0;
  double amplitude = 1.0;
  double attack = 0.002;
  double decay = 0.5;
  double phase = 0.0;  // radians
};
void add_partial(const Target& target, std::size_t start, const Partial& partial);

// A sine gliding exponentially from `from_hz` towards `to_hz` (time constant `glide` seconds),
// with the same attack/decay envelope as a partial.
struct Glide {
  double from_hz = 200.0;
  double to_hz = 50.0;
  double glide = 0.05;
  double amplitude = 1.0;
  double attack = 0.001;
  double decay = 0.2;
};
void add_glide(const Target& target, std::size_t start, const Glide& glide);

// Filtered white noise with the partial envelope; `filter` shapes it (copied, fresh state).
struct NoiseBurst {
  double amplitude = 1.0;
  double attack = 0.001;
  double decay = 0.05;
};
void add_noise(const Target& target, std::size_t start, const NoiseBurst& burst, Noise& noise, Biquad filter);

// Adds `sound` scaled by `gain` from frame `start` on: a sound rendered once can be placed many
// times at the cost of an addition per sample.
void add_samples(const Target& target, std::size_t start, const std::vector<float>& sound, float gain);

// Fades the last `frames` samples out to silence (raised cosine), so a clip cut short ends quietly.
void fade_out(std::vector<float>& samples, std::size_t frames);

// Scales the samples so that the largest magnitude is `peak` (silence stays silence).
void normalize(std::vector<float>& samples, float peak);

}  // namespace engine::audio::synth
