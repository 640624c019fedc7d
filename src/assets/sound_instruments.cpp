// The instrument sounds of the pads. Each clip holds one note at a definite pitch after a short
// lead-in (silence, or a breath for the voices) that its start time skips, so a press sounds at
// once.
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "engine/audio/synth.h"
#include "src/assets/sound_synth.h"

namespace bongaro::assets::sound {
namespace {

using namespace engine::audio::synth;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

constexpr InstrumentInfo kInstruments[] = {
    {"chest thump", 48, 0.020f},      // C3
    {"gorilla voice B", 60, 0.060f},  // C4, a hoot
    {"gorilla voice C", 48, 0.045f},  // C3, a grunt
    {"piano", 60, 0.010f},
    {"drum", 60, 0.015f},
    {"xylophone", 72, 0.012f},
    {"marimba", 60, 0.018f},
    {"glockenspiel", 84, 0.008f},
    {"vibraphone", 60, 0.020f},
    {"kalimba", 60, 0.014f},
    {"log drum", 48, 0.016f},
    {"music box", 72, 0.010f},
};
static_assert(std::size(kInstruments) == 12);

// Length of each note after its lead-in, and how much of its end is faded out.
struct Body {
  double seconds, fade;
};
constexpr Body kBodies[] = {
    {0.70, 0.06}, {0.85, 0.18}, {0.55, 0.12}, {2.40, 0.30}, {0.60, 0.06}, {1.00, 0.10},
    {1.60, 0.15}, {1.80, 0.20}, {2.00, 0.25}, {1.40, 0.15}, {0.90, 0.08}, {1.60, 0.20},
};

struct Mode {
  double ratio, amplitude, decay;
};

// A struck bar, tine or membrane: its modes as decaying partials from one attack.
void struck(const Target& t, std::size_t at, double hz, std::initializer_list<Mode> modes, double attack) {
  for (const Mode& m : modes)
    add_partial(t, at, {.hz = hz * m.ratio, .amplitude = m.amplitude, .attack = attack, .decay = m.decay});
}

struct Formant {
  double hz, q, gain;
};

struct VoiceShape {
  double seconds;       // voiced length
  double scoop;         // starts this much flat and rises to the note
  double vibrato;       // depth (share of the frequency)
  double breathiness;   // aspiration noise mixed in
  double fall;          // pitch drop at the end (share)
  double chest;         // the low source passed straight through: body under the formants
  Formant formants[3];
};

// A voice: a band-limited sawtooth (the vocal folds) through three formant filters (the throat).
void formant_voice(const Target& t, std::size_t at, double f0, const VoiceShape& v, Noise& noise) {
  std::vector<float>& out = *t.samples;
  Biquad filters[3] = {Biquad::bandpass(v.formants[0].hz, v.formants[0].q, kRate),
                       Biquad::bandpass(v.formants[1].hz, v.formants[1].q, kRate),
                       Biquad::bandpass(v.formants[2].hz, v.formants[2].q, kRate)};
  Biquad aspiration = Biquad::bandpass(v.formants[1].hz, 1.5, kRate);
  Biquad chest = Biquad::lowpass(1.5 * f0, 0.7, kRate);
  const auto frames = frames_for(v.seconds, kRate);
  const double attack = 0.012 * kRate, release = 0.15 * kRate;
  double phase = 0.0, wobble = 0.0;
  for (std::size_t i = 0; i < frames && at + i < out.size(); ++i) {
    const double s = static_cast<double>(i) / kRate;
    const double progress = static_cast<double>(i) / static_cast<double>(frames);
    // Slow random wander of the pitch (a smoothed noise), kept tiny so the note stays true.
    wobble += 0.002 * (noise.white() - wobble);
    double hz = f0 * (1.0 - v.scoop * std::exp(-s / 0.015));
    hz *= 1.0 + v.vibrato * std::min(1.0, s / 0.2) * std::sin(kTwoPi * 5.0 * s) + 0.02 * wobble;
    if (progress > 0.7) hz *= 1.0 - v.fall * (progress - 0.7) * (progress - 0.7) / 0.09;
    const double dt = hz / kRate;
    phase += dt;
    if (phase >= 1.0) phase -= 1.0;
    double saw = 2.0 * phase - 1.0;
    // PolyBLEP: smooths the saw's jump so its harmonics do not alias.
    if (phase < dt) {
      const double x = phase / dt;
      saw -= x + x - x * x - 1.0;
    } else if (phase > 1.0 - dt) {
      const double x = (phase - 1.0) / dt;
      saw -= x * x + x + x + 1.0;
    }
    const auto source = static_cast<float>(saw);
    double y = v.chest * chest.process(source);
    for (int k = 0; k < 3; ++k) y += v.formants[k].gain * filters[k].process(source);
    y += v.breathiness * aspiration.process(noise.white());
    double envelope = (1.0 - 0.2 * progress);
    const auto x = static_cast<double>(i);
    if (x < attack) envelope *= 0.5 - 0.5 * std::cos(std::numbers::pi * x / attack);
    const double left = static_cast<double>(frames) - x;
    if (left < release) envelope *= 0.5 - 0.5 * std::cos(std::numbers::pi * left / release);
    out[at + i] += static_cast<float>(envelope * y);
  }
}

// The breath before a voice: quiet noise swelling towards the start of the voice.
void breath(const Target& t, std::size_t frames, double level, Noise& noise) {
  Biquad band = Biquad::bandpass(700.0, 1.0, kRate);
  for (std::size_t i = 0; i < frames; ++i) {
    const double rise = static_cast<double>(i) / static_cast<double>(frames);
    (*t.samples)[i] += static_cast<float>(level * rise * band.process(noise.white()));
  }
}

void chest_thump(const Target& t, std::size_t at, double f, Noise& noise) {
  add_glide(t, at, {.from_hz = 2.0 * f, .to_hz = f, .glide = 0.008, .amplitude = 1.0, .attack = 0.001, .decay = 0.17});
  add_partial(t, at, {.hz = 2.0 * f, .amplitude = 0.12, .attack = 0.001, .decay = 0.06});
  add_noise(t, at, {.amplitude = 0.45, .attack = 0.0005, .decay = 0.012}, noise, Biquad::lowpass(1600, 0.7, kRate));
  add_noise(t, at, {.amplitude = 0.3, .attack = 0.001, .decay = 0.03}, noise, Biquad::bandpass(350, 2.0, kRate));
}

void piano(const Target& t, std::size_t at, double f, Noise& noise) {
  constexpr double kInharmonicity = 0.0004;  // stiff strings: upper partials run sharp
  for (int n = 1; n <= 10; ++n) {
    const double hz = n * f * std::sqrt(1.0 + kInharmonicity * n * n);
    const double amplitude = 1.0 / std::pow(n, 1.2);
    const double decay = 1.4 / (1.0 + 0.45 * (n - 1));
    add_partial(t, at, {.hz = hz, .amplitude = amplitude, .attack = 0.002, .decay = decay});
    if (n <= 3)  // a second string of the unison, a hair sharp
      add_partial(t, at, {.hz = hz * 1.0008, .amplitude = 0.5 * amplitude, .attack = 0.002, .decay = decay, .phase = 1.0});
  }
  add_noise(t, at, {.amplitude = 0.15, .attack = 0.0005, .decay = 0.008}, noise, Biquad::lowpass(1800, 0.7, kRate));
}

void drum(const Target& t, std::size_t at, double f, Noise& noise) {
  add_glide(t, at, {.from_hz = 1.06 * f, .to_hz = f, .glide = 0.015, .amplitude = 1.0, .attack = 0.001, .decay = 0.16});
  struck(t, at, f, {{1.59, 0.35, 0.09}, {2.14, 0.22, 0.07}, {2.30, 0.15, 0.06}, {2.65, 0.1, 0.05}}, 0.001);
  add_noise(t, at, {.amplitude = 0.5, .attack = 0.0003, .decay = 0.005}, noise, Biquad::bandpass(2800, 0.9, kRate));
  add_noise(t, at, {.amplitude = 0.2, .attack = 0.0005, .decay = 0.02}, noise, Biquad::lowpass(600, 0.7, kRate));
}

void vibraphone(const Target& t, std::size_t at, double f, Noise& noise) {
  std::vector<float> bar(t.samples->size(), 0.0f);
  const Target own{&bar, kRate, false};
  struck(own, at, f, {{1.0, 1.0, 1.1}, {4.0, 0.2, 0.35}, {10.0, 0.04, 0.08}}, 0.002);
  add_noise(own, at, {.amplitude = 0.1, .attack = 0.0005, .decay = 0.004}, noise, Biquad::lowpass(2000, 0.7, kRate));
  // The motor-driven tremolo.
  for (std::size_t i = at; i < bar.size(); ++i) {
    const double s = static_cast<double>(i - at) / kRate;
    (*t.samples)[i] += bar[i] * static_cast<float>(1.0 - 0.3 * (0.5 - 0.5 * std::cos(kTwoPi * 5.5 * s)));
  }
}

}  // namespace

const InstrumentInfo& instrument_info(int sound_id) { return kInstruments[sound_id]; }

engine::audio::ClipData instrument(int sound_id) {
  const InstrumentInfo& info = kInstruments[sound_id];
  const Body& body = kBodies[sound_id];
  engine::audio::ClipData clip;
  clip.name = info.name;
  clip.sample_rate = kRate;
  const std::size_t at = frames_for(info.lead_in, kRate);
  clip.samples.assign(at + frames_for(body.seconds, kRate), 0.0f);
  const Target t{&clip.samples, kRate, false};
  const double f = note_hz(info.midi_note);
  Noise noise(0xB0D6A + static_cast<std::uint64_t>(sound_id));

  switch (sound_id) {
    case 0:
      chest_thump(t, at, f, noise);
      break;
    case 1:  // a hoot: rounded "oo"
      breath(t, at, 0.04, noise);
      formant_voice(t, at, f,
                    {.seconds = body.seconds, .scoop = 0.05, .vibrato = 0.004, .breathiness = 0.12, .fall = 0.06, .chest = 0.5,
                     .formants = {{320, 5, 1.0}, {800, 6, 0.45}, {2300, 8, 0.12}}},
                    noise);
      break;
    case 2:  // a grunt: low, open "uh", dropping at the end
      breath(t, at, 0.05, noise);
      formant_voice(t, at, f,
                    {.seconds = body.seconds, .scoop = 0.03, .vibrato = 0.0, .breathiness = 0.25, .fall = 0.1, .chest = 0.6,
                     .formants = {{560, 4, 1.0}, {1000, 5, 0.5}, {2450, 8, 0.15}}},
                    noise);
      break;
    case 3:
      piano(t, at, f, noise);
      break;
    case 4:
      drum(t, at, f, noise);
      break;
    case 5:  // xylophone: hard mallet on rosewood, the twelfth tuned in
      struck(t, at, f, {{1.0, 1.0, 0.45}, {3.0, 0.4, 0.16}, {6.1, 0.12, 0.07}, {10.4, 0.05, 0.035}}, 0.0008);
      add_noise(t, at, {.amplitude = 0.35, .attack = 0.0003, .decay = 0.003}, noise, Biquad::bandpass(4500, 1.2, kRate));
      break;
    case 6:  // marimba: soft mallet, long bar with the double octave tuned in, resonator tube
      struck(t, at, f, {{1.0, 1.0, 0.6}, {4.0, 0.22, 0.22}, {9.9, 0.05, 0.06}}, 0.003);
      add_partial(t, at, {.hz = f, .amplitude = 0.25, .attack = 0.01, .decay = 0.75});
      add_noise(t, at, {.amplitude = 0.12, .attack = 0.0005, .decay = 0.006}, noise, Biquad::lowpass(1200, 0.7, kRate));
      break;
    case 7:  // glockenspiel: steel bars, bell-like partials
      struck(t, at, f, {{1.0, 1.0, 0.9}, {2.76, 0.3, 0.35}, {5.40, 0.12, 0.18}, {8.93, 0.05, 0.1}}, 0.0005);
      add_noise(t, at, {.amplitude = 0.3, .attack = 0.0002, .decay = 0.002}, noise, Biquad::highpass(5000, 0.7, kRate));
      break;
    case 8:
      vibraphone(t, at, f, noise);
      break;
    case 9:  // kalimba: a plucked tine
      struck(t, at, f, {{1.0, 1.0, 0.7}, {2.0, 0.08, 0.3}, {5.93, 0.22, 0.06}, {11.8, 0.05, 0.025}}, 0.0008);
      add_noise(t, at, {.amplitude = 0.25, .attack = 0.0003, .decay = 0.003}, noise, Biquad::bandpass(3000, 2.0, kRate));
      break;
    case 10:  // log drum: a hollowed log struck with a felt mallet
      add_glide(t, at, {.from_hz = 1.03 * f, .to_hz = f, .glide = 0.01, .amplitude = 1.0, .attack = 0.001, .decay = 0.3});
      struck(t, at, f, {{2.42, 0.3, 0.1}, {3.9, 0.15, 0.05}}, 0.001);
      add_noise(t, at, {.amplitude = 0.35, .attack = 0.0005, .decay = 0.01}, noise, Biquad::lowpass(700, 0.7, kRate));
      break;
    case 11:  // music box: a comb tine plucked by a pin
      struck(t, at, f, {{1.0, 1.0, 1.0}, {2.0, 0.12, 0.4}, {6.27, 0.2, 0.09}, {17.55, 0.04, 0.02}}, 0.0005);
      add_noise(t, at, {.amplitude = 0.25, .attack = 0.0002, .decay = 0.0015}, noise, Biquad::highpass(4000, 0.7, kRate));
      break;
    default:
      break;
  }
  fade_out(clip.samples, frames_for(body.fade, kRate));
  normalize(clip.samples, 0.85f);
  return clip;
}

}  // namespace bongaro::assets::sound
