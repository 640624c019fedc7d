// Short effects of the clip table: a soft chime, the bright dialog "pop" and the barrel break.
#include <cmath>

#include "engine/audio/synth.h"
#include "src/assets/sound_synth.h"

namespace bongaro::assets::sound {
namespace {

using namespace engine::audio::synth;

engine::audio::ClipData empty_clip(const char* name, double seconds) {
  engine::audio::ClipData clip;
  clip.name = name;
  clip.sample_rate = kRate;
  clip.samples.assign(frames_for(seconds, kRate), 0.0f);
  return clip;
}

// A small bell: inharmonic partials, the higher ones fading first.
void bell(const Target& t, std::size_t at, double hz, double level) {
  struct Mode {
    double ratio, amplitude, decay;
  };
  for (const Mode m : {Mode{1.0, 1.0, 0.35}, Mode{2.76, 0.3, 0.2}, Mode{5.40, 0.12, 0.1}, Mode{8.93, 0.05, 0.06}})
    add_partial(t, at, {.hz = hz * m.ratio, .amplitude = level * m.amplitude, .attack = 0.004, .decay = m.decay});
}

}  // namespace

engine::audio::ClipData chime() {
  auto clip = empty_clip("chime", 1.6);
  const Target t{&clip.samples, kRate, false};
  bell(t, 0, note_hz(79), 0.7);                          // G5
  bell(t, frames_for(0.11, kRate), note_hz(84), 1.0);   // then C6
  fade_out(clip.samples, frames_for(0.1, kRate));
  normalize(clip.samples, 0.6f);
  return clip;
}

engine::audio::ClipData pop() {
  auto clip = empty_clip("pop", 0.16);
  const Target t{&clip.samples, kRate, false};
  Noise noise(0x90B);
  // A quick upward glide, like a bubble bursting, with a touch of click on top.
  add_glide(t, 0, {.from_hz = 380.0, .to_hz = 1250.0, .glide = 0.012, .amplitude = 1.0, .attack = 0.001, .decay = 0.026});
  add_glide(t, 0, {.from_hz = 760.0, .to_hz = 2500.0, .glide = 0.012, .amplitude = 0.25, .attack = 0.001, .decay = 0.016});
  add_noise(t, 0, {.amplitude = 0.2, .attack = 0.0005, .decay = 0.003}, noise, Biquad::highpass(3000, 0.7, kRate));
  normalize(clip.samples, 0.8f);
  return clip;
}

engine::audio::ClipData barrel_break() {
  auto clip = empty_clip("barrel break", 1.5);
  const Target t{&clip.samples, kRate, false};
  Noise noise(0x7A2C);

  // The crack: a broadband snap through the resonances of the staves, then two splinters.
  struct Crack {
    double seconds, level;
  };
  for (const Crack c : {Crack{0.005, 1.0}, Crack{0.032, 0.55}, Crack{0.071, 0.35}}) {
    const std::size_t at = frames_for(c.seconds, kRate);
    add_noise(t, at, {.amplitude = c.level, .attack = 0.0003, .decay = 0.01}, noise, Biquad::highpass(500, 0.7, kRate));
    add_noise(t, at, {.amplitude = 1.4 * c.level, .attack = 0.0005, .decay = 0.05}, noise, Biquad::bandpass(950, 3.0, kRate));
    add_noise(t, at, {.amplitude = 1.0 * c.level, .attack = 0.0005, .decay = 0.035}, noise, Biquad::bandpass(1750, 4.0, kRate));
    add_noise(t, at, {.amplitude = 0.7 * c.level, .attack = 0.0005, .decay = 0.025}, noise, Biquad::bandpass(2700, 5.0, kRate));
    add_partial(t, at, {.hz = 410.0, .amplitude = 0.35 * c.level, .attack = 0.001, .decay = 0.06});
    add_partial(t, at, {.hz = 1130.0, .amplitude = 0.2 * c.level, .attack = 0.001, .decay = 0.04});
  }
  // The body of the barrel giving way.
  add_glide(t, frames_for(0.005, kRate),
            {.from_hz = 150.0, .to_hz = 58.0, .glide = 0.04, .amplitude = 0.6, .attack = 0.002, .decay = 0.11});

  // Debris: pieces of wood landing and knocking together, densest right after the crack.
  for (int i = 0; i < 44; ++i) {
    const double when = 0.08 + 1.05 * std::pow(noise.uniform(), 1.8);
    const double level = noise.range(0.06, 0.32) * (1.0 - when / 1.3);
    const double hz = noise.range(650.0, 3400.0);
    const std::size_t at = frames_for(when, kRate);
    add_partial(t, at, {.hz = hz, .amplitude = level, .attack = 0.0004, .decay = noise.range(0.006, 0.025)});
    add_partial(t, at, {.hz = hz * noise.range(1.9, 2.6), .amplitude = 0.4 * level, .attack = 0.0004, .decay = 0.008});
    add_noise(t, at, {.amplitude = 0.8 * level, .attack = 0.0003, .decay = 0.004}, noise, Biquad::bandpass(hz, 5.0, kRate));
  }
  // Rattle under the debris.
  add_noise(t, frames_for(0.05, kRate), {.amplitude = 0.12, .attack = 0.02, .decay = 0.22}, noise,
            Biquad::bandpass(1400, 0.8, kRate));
  fade_out(clip.samples, frames_for(0.05, kRate));

  normalize(clip.samples, 0.9f);
  return clip;
}

}  // namespace bongaro::assets::sound
