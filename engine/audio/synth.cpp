#include "engine/audio/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine::audio::synth {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Envelopes end once they fall below -80 dB.
const double kInaudibleDecays = std::log(1e4);

// Frames an attack/decay envelope lasts, bounded by the target.
std::size_t envelope_frames(const Target& target, double attack, double decay) {
  const double seconds = std::max(attack, 0.0) + std::max(decay, 0.0) * kInaudibleDecays;
  return std::min(frames_for(seconds, target.sample_rate), target.samples->size());
}

// Linear rise over `attack` then exponential decay, one value per frame.
class Envelope {
 public:
  Envelope(double amplitude, double attack, double decay, int sample_rate)
      : amplitude_(amplitude),
        attack_frames_(std::max(1.0, attack * sample_rate)),
        factor_(decay > 0.0 ? std::exp(-1.0 / (decay * sample_rate)) : 0.0) {}
  double next() {
    if (frame_ < attack_frames_) return amplitude_ * (frame_++ / attack_frames_);
    const double v = level_;
    level_ *= factor_;
    return amplitude_ * v;
  }

 private:
  double amplitude_;
  double attack_frames_;
  double factor_;
  double frame_ = 0.0;
  double level_ = 1.0;
};

// Calls `fill(destination, count)` for the stretches of the target that frames start..start+frames
// cover: one stretch, or (wrapping) more, continuing at the buffer start.
template <class Fill>
void for_runs(const Target& target, std::size_t start, std::size_t frames, Fill&& fill) {
  std::vector<float>& out = *target.samples;
  if (out.empty()) return;
  if (!target.wrap) {
    if (start < out.size()) fill(out.data() + start, std::min(frames, out.size() - start));
    return;
  }
  std::size_t at = start % out.size();
  while (frames > 0) {
    const std::size_t run = std::min(frames, out.size() - at);
    fill(out.data() + at, run);
    frames -= run;
    at = 0;
  }
}

}  // namespace

double note_hz(double midi_note) { return 440.0 * std::pow(2.0, (midi_note - 69.0) / 12.0); }

std::uint64_t Noise::next_u64() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Noise::uniform() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }

double Noise::range(double low, double high) { return low + (high - low) * uniform(); }

namespace {
struct Cookbook {
  double cos_w, alpha;
  Cookbook(double hz, double q, int sample_rate) {
    const double w = kTwoPi * std::clamp(hz, 1.0, 0.49 * sample_rate) / sample_rate;
    cos_w = std::cos(w);
    alpha = std::sin(w) / (2.0 * std::max(q, 0.01));
  }
};
}  // namespace

Biquad Biquad::lowpass(double hz, double q, int sample_rate) {
  const Cookbook c(hz, q, sample_rate);
  const double a0 = 1.0 + c.alpha;
  Biquad f;
  f.b0_ = (1.0 - c.cos_w) / 2.0 / a0;
  f.b1_ = (1.0 - c.cos_w) / a0;
  f.b2_ = f.b0_;
  f.a1_ = -2.0 * c.cos_w / a0;
  f.a2_ = (1.0 - c.alpha) / a0;
  return f;
}

Biquad Biquad::highpass(double hz, double q, int sample_rate) {
  const Cookbook c(hz, q, sample_rate);
  const double a0 = 1.0 + c.alpha;
  Biquad f;
  f.b0_ = (1.0 + c.cos_w) / 2.0 / a0;
  f.b1_ = -(1.0 + c.cos_w) / a0;
  f.b2_ = f.b0_;
  f.a1_ = -2.0 * c.cos_w / a0;
  f.a2_ = (1.0 - c.alpha) / a0;
  return f;
}

Biquad Biquad::bandpass(double hz, double q, int sample_rate) {
  const Cookbook c(hz, q, sample_rate);
  const double a0 = 1.0 + c.alpha;
  Biquad f;
  f.b0_ = c.alpha / a0;
  f.b1_ = 0.0;
  f.b2_ = -c.alpha / a0;
  f.a1_ = -2.0 * c.cos_w / a0;
  f.a2_ = (1.0 - c.alpha) / a0;
  return f;
}

float Biquad::process(float x) {
  const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return static_cast<float>(y);
}

void add_partial(const Target& target, std::size_t start, const Partial& partial) {
  if (partial.hz <= 0.0 || partial.hz >= 0.5 * target.sample_rate) return;  // would alias
  const std::size_t frames = envelope_frames(target, partial.attack, partial.decay);
  Envelope envelope(partial.amplitude, partial.attack, partial.decay, target.sample_rate);
  // A rotating phasor: one complex multiply per frame instead of a sine call.
  const double w = kTwoPi * partial.hz / target.sample_rate;
  const double c = std::cos(w), s = std::sin(w);
  double re = std::cos(partial.phase), im = std::sin(partial.phase);
  for_runs(target, start, frames, [&](float* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      out[i] += static_cast<float>(im * envelope.next());
      const double r = re * c - im * s;
      im = re * s + im * c;
      re = r;
    }
  });
}

void add_glide(const Target& target, std::size_t start, const Glide& glide) {
  const std::size_t frames = envelope_frames(target, glide.attack, glide.decay);
  Envelope envelope(glide.amplitude, glide.attack, glide.decay, target.sample_rate);
  const double glide_factor = glide.glide > 0.0 ? std::exp(-1.0 / (glide.glide * target.sample_rate)) : 0.0;
  // The frequency is updated every few frames: a rotating phasor between updates is much cheaper
  // than a sine per frame, and the steps are far too small to hear.
  constexpr std::size_t kUpdate = 16;
  const double update_factor = std::pow(glide_factor, static_cast<double>(kUpdate));
  // Mean of the offset over one block, as a share of its value at the block start.
  const double block_mean =
      glide_factor < 1.0 - 1e-12 ? (1.0 - update_factor) / ((1.0 - glide_factor) * kUpdate) : 1.0;
  double offset = glide.from_hz - glide.to_hz;
  double re = 1.0, im = 0.0, c = 1.0, s = 0.0;
  std::size_t until_update = 0;
  for_runs(target, start, frames, [&](float* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (until_update-- == 0) {
        until_update = kUpdate - 1;
        // The block's mean frequency keeps the phase in step with a glide updated every frame.
        const double hz = std::min(glide.to_hz + offset * block_mean, 0.45 * target.sample_rate);
        const double w = kTwoPi * hz / target.sample_rate;
        c = std::cos(w);
        s = std::sin(w);
        offset *= update_factor;
        const double norm = 1.0 / std::sqrt(re * re + im * im);  // keep the phasor on the unit circle
        re *= norm;
        im *= norm;
      }
      out[i] += static_cast<float>(im * envelope.next());
      const double r = re * c - im * s;
      im = re * s + im * c;
      re = r;
    }
  });
}

void add_noise(const Target& target, std::size_t start, const NoiseBurst& burst, Noise& noise, Biquad filter) {
  const std::size_t frames = envelope_frames(target, burst.attack, burst.decay);
  Envelope envelope(burst.amplitude, burst.attack, burst.decay, target.sample_rate);
  for_runs(target, start, frames, [&](float* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] += static_cast<float>(filter.process(noise.white()) * envelope.next());
  });
}

void add_samples(const Target& target, std::size_t start, const std::vector<float>& sound, float gain) {
  std::vector<float>& out = *target.samples;
  if (out.empty()) return;
  std::size_t count = sound.size();
  if (!target.wrap) count = start < out.size() ? std::min(count, out.size() - start) : 0;
  std::size_t i = 0;
  std::size_t at = target.wrap ? start % out.size() : start;
  while (i < count) {
    // Runs up to the end of the buffer, then (wrapping) on from its start.
    const std::size_t run = std::min(count - i, out.size() - at);
    for (std::size_t k = 0; k < run; ++k) out[at + k] += gain * sound[i + k];
    i += run;
    at = 0;
  }
}

void fade_out(std::vector<float>& samples, std::size_t frames) {
  frames = std::min(frames, samples.size());
  const std::size_t first = samples.size() - frames;
  for (std::size_t i = 0; i < frames; ++i) {
    const double x = static_cast<double>(i + 1) / static_cast<double>(frames);  // reaches 0 at the last sample
    samples[first + i] *= static_cast<float>(0.5 * (1.0 + std::cos(std::numbers::pi * x)));
  }
}

void normalize(std::vector<float>& samples, float peak) {
  float largest = 0.0f;
  for (float v : samples) largest = std::max(largest, std::abs(v));
  if (largest <= 0.0f) return;
  const float scale = peak / largest;
  for (float& v : samples) v *= scale;
}

}  // namespace engine::audio::synth
