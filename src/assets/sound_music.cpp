// The title music: a festival loop of drums, bass, offbeat plucks and a pentatonic flute tune.
// Everything is mixed into a wrapping buffer, so note tails that run past the end continue at the
// start and the loop has no seam.
#include <cmath>
#include <numbers>

#include "engine/audio/synth.h"
#include "src/assets/sound_synth.h"

namespace bongaro::assets::sound {
namespace {

using namespace engine::audio::synth;

// One beat is 60 / 150 = 0.4 s, and 0.4 * 44100 = 17640 frames, so the figure is tied to that
// sample rate. Half and quarter beats are whole frames too: 8820 and 4410.
constexpr int kBeatFrames = 17640;  // 150 beats per minute at 44.1 kHz
// kProgression needs a chord for every bar; entries left out would be zero-initialised and play
// from MIDI note 0.
constexpr int kBars = 8;
constexpr int kBeatsPerBar = 4;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::size_t at_beat(double beat) { return static_cast<std::size_t>(std::lround(beat * kBeatFrames)); }

// The low festival drum.
void taiko(const Target& t, double beat, double level, Noise& noise) {
  const std::size_t at = at_beat(beat);
  add_glide(t, at, {.from_hz = 190.0, .to_hz = 68.0, .glide = 0.035, .amplitude = level, .attack = 0.002, .decay = 0.22});
  add_partial(t, at, {.hz = 136.0, .amplitude = 0.15 * level, .attack = 0.002, .decay = 0.06});
  add_noise(t, at, {.amplitude = 0.35 * level, .attack = 0.001, .decay = 0.025}, noise, Biquad::lowpass(900, 0.7, kRate));
}

// A stick on the drum's rim.
void ka(const Target& t, double beat, double level, Noise& noise) {
  const std::size_t at = at_beat(beat);
  add_partial(t, at, {.hz = 1870.0, .amplitude = 0.6 * level, .attack = 0.0005, .decay = 0.018});
  add_partial(t, at, {.hz = 3120.0, .amplitude = 0.35 * level, .attack = 0.0005, .decay = 0.012});
  add_noise(t, at, {.amplitude = 0.5 * level, .attack = 0.0005, .decay = 0.008}, noise, Biquad::bandpass(2600, 1.5, kRate));
}

// Hand claps: a few quick noise bursts, the last one ringing a little.
void clap(const Target& t, double beat, double level, Noise& noise) {
  const std::size_t at = at_beat(beat);
  const Biquad band = Biquad::bandpass(1300, 1.1, kRate);
  add_noise(t, at, {.amplitude = 0.7 * level, .attack = 0.0005, .decay = 0.006}, noise, band);
  // 350 and 700 frames put the later bursts about 8 and 16 ms after the first.
  add_noise(t, at + 350, {.amplitude = 0.8 * level, .attack = 0.0005, .decay = 0.006}, noise, band);
  add_noise(t, at + 700, {.amplitude = level, .attack = 0.0005, .decay = 0.045}, noise, band);
}

void shaker(const Target& t, double beat, double level, Noise& noise) {
  add_noise(t, at_beat(beat), {.amplitude = level, .attack = 0.008, .decay = 0.022}, noise,
            Biquad::highpass(6500, 0.8, kRate));
}

void bass(const Target& t, double beat, int midi, double level) {
  const double hz = note_hz(midi);
  const std::size_t at = at_beat(beat);
  add_partial(t, at, {.hz = hz, .amplitude = level, .attack = 0.006, .decay = 0.3});
  add_partial(t, at, {.hz = 2 * hz, .amplitude = 0.35 * level, .attack = 0.004, .decay = 0.15});
  add_partial(t, at, {.hz = 3 * hz, .amplitude = 0.12 * level, .attack = 0.003, .decay = 0.08});
}

// A plucked chord: every tone with a few quickly fading harmonics.
void pluck(const Target& t, double beat, const int (&chord)[3], double level) {
  const std::size_t at = at_beat(beat);
  for (int midi : chord) {
    const double hz = note_hz(midi);
    // Harmonic n is weaker by n^1.5 and its decay is n times shorter: the fourth has 1/8 of the
    // level and 0.05 s against 0.2 s.
    for (int n = 1; n <= 4; ++n)
      add_partial(t, at, {.hz = n * hz, .amplitude = level / std::pow(n, 1.5), .attack = 0.002, .decay = 0.2 / n});
  }
}

// A breathy flute note with delayed vibrato: `length` beats long, then a short release.
void flute(const Target& t, double beat, double length, int midi, double level, Noise& noise) {
  std::vector<float>& out = *t.samples;
  const double hz = note_hz(midi);
  const std::size_t at = at_beat(beat);
  // A one-beat note holds for 16228 frames and releases over 3087 more, so it runs 1675 frames
  // into the next beat and overlaps a note starting there.
  const double held = length * kBeatFrames * 0.92;  // a little air between notes
  const double attack = 0.025 * kRate, release = 0.07 * kRate;
  const auto frames = static_cast<std::size_t>(held + release);
  Biquad breath = Biquad::bandpass(2.5 * hz, 2.0, kRate);
  double re = 1.0, im = 0.0, c = 1.0, s = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double seconds = static_cast<double>(i) / kRate;
    // The rotation step is recomputed every 16 frames, which saves sine and cosine calls. The
    // phasor carries on from its current angle, so a new step bends the pitch without a jump in
    // the waveform.
    if (i % 16 == 0) {
      // Vibrato depth is 0 for the first 0.12 s and reaches its full 0.6 percent at 0.37 s. A
      // half-beat note lasts about 0.25 s, so it gets only about half of that.
      const double depth = 0.006 * std::min(1.0, std::max(0.0, (seconds - 0.12) / 0.25));
      const double w = kTwoPi * hz * (1.0 + depth * std::sin(kTwoPi * 5.6 * seconds)) / kRate;
      c = std::cos(w);
      s = std::sin(w);
    }
    double envelope = 1.0;
    const auto x = static_cast<double>(i);
    if (x < attack) envelope = x / attack;
    if (x > held) envelope *= std::max(0.0, 1.0 - (x - held) / release);
    // Harmonics from the fundamental's phasor: sin 2a = 2 sin a cos a, sin 3a = sin a (3 - 4 sin^2 a).
    const double tone = im + 0.22 * (2.0 * im * re) + 0.07 * im * (3.0 - 4.0 * im * im);
    const double air = 0.05 * breath.process(noise.white());
    // The flute writes into the loop buffer itself, so it has to wrap the index here to keep a
    // late note in range.
    out[(at + i) % out.size()] += static_cast<float>(level * envelope * (tone + air));
    // Turns the phasor by the step angle; r keeps the new real part aside because the next line
    // still needs the old re.
    const double r = re * c - im * s;
    im = re * s + im * c;
    re = r;
  }
}

struct Note {
  double beat, length;
  int midi;
};

// C major pentatonic over C C F G C Am F G.
constexpr Note kTune[] = {
    {0, 1, 76},    {1, 0.5, 79},  {1.5, 0.5, 81}, {2, 1, 79},    {3, 1, 76},    //
    {4, 0.5, 74},  {4.5, 0.5, 76}, {5, 1, 79},    {6, 1, 76},    {7, 1, 72},    //
    {8, 1, 81},    {9, 0.5, 84},  {9.5, 0.5, 81}, {10, 1, 79},   {11, 1, 81},   //
    {12, 1.5, 79}, {13.5, 0.5, 76}, {14, 1, 74},                                //
    {16, 0.5, 76}, {16.5, 0.5, 79}, {17, 1, 81},  {18, 0.5, 79}, {18.5, 0.5, 76}, {19, 1, 72},  //
    {20, 1, 69},   {21, 0.5, 72}, {21.5, 0.5, 74}, {22, 1, 76},  {23, 1, 72},   //
    {24, 1, 81},   {25, 0.5, 79}, {25.5, 0.5, 81}, {26, 1, 84},  {27, 1, 81},   //
    {28, 1, 79},   {29, 0.5, 76}, {29.5, 0.5, 74}, {30, 1.5, 74},
};

// All values are MIDI notes. The tones are inverted where needed to stay between 59 and 69, so no
// voice moves more than 3 semitones from one bar to the next.
struct Chord {
  int bass_root;
  int tones[3];
};
constexpr Chord kC{48, {60, 64, 67}}, kF{41, {60, 65, 69}}, kG{43, {59, 62, 67}}, kAm{45, {60, 64, 69}};
constexpr Chord kProgression[kBars] = {kC, kC, kF, kG, kC, kAm, kF, kG};

// A sound rendered once, to be placed many times.
template <class Render>
std::vector<float> render(double seconds, Render&& draw) {
  std::vector<float> sound(frames_for(seconds, kRate), 0.0f);
  draw(Target{&sound, kRate, false});
  // The buffer may end before the sound has died away, so its last tenth is faded to avoid a
  // click: 0.09 s of the 0.9 s drum.
  fade_out(sound, frames_for(0.1 * seconds, kRate));
  return sound;
}

}  // namespace

// Works in two stages: the drums, bass and plucks are rendered once at level 1 and then mixed in
// at each beat with their own level, while every flute note is synthesised directly into the loop.
// The buffer is exactly 32 beats, or 564480 frames (12.8 s), which keeps the beat steady across
// the repeat.
engine::audio::ClipData title_music() {
  engine::audio::ClipData clip;
  clip.name = "title music";
  clip.sample_rate = kRate;
  clip.samples.assign(static_cast<std::size_t>(kBars) * kBeatsPerBar * kBeatFrames, 0.0f);
  const Target t{&clip.samples, kRate, true};
  Noise noise(0x7A1C0);

  // The lambdas share one noise generator by reference, so the order of these renders, and of the
  // flute notes later, decides the samples each sound gets.
  const auto don = render(0.9, [&](const Target& s) { taiko(s, 0, 1.0, noise); });
  const auto hands = render(0.4, [&](const Target& s) { clap(s, 0, 1.0, noise); });
  const auto rim = render(0.2, [&](const Target& s) { ka(s, 0, 1.0, noise); });
  const auto shake = render(0.15, [&](const Target& s) { shaker(s, 0, 1.0, noise); });
  std::vector<float> plucks[kBars];
  std::vector<float> bass_notes[128];
  for (int bar = 0; bar < kBars; ++bar) {
    const Chord& chord = kProgression[bar];
    // Bars with the same bass root reuse the earlier plucks, so bars 1 and 4 copy bar 0. Two
    // chords with equal roots but different tones would wrongly match, so roots must identify
    // chords.
    for (int earlier = 0; earlier < bar && plucks[bar].empty(); ++earlier)
      if (kProgression[earlier].bass_root == chord.bass_root) plucks[bar] = plucks[earlier];
    if (plucks[bar].empty()) plucks[bar] = render(0.6, [&](const Target& s) { pluck(s, 0, chord.tones, 1.0); });
    // Root, fifth and octave, stored by MIDI number, which must stay below 128. Chords share
    // notes: 55 is the fifth of C (48 + 7) and the octave of G (43 + 12).
    for (int midi : {chord.bass_root, chord.bass_root + 7, chord.bass_root + 12})
      if (bass_notes[midi].empty()) bass_notes[midi] = render(1.0, [&](const Target& s) { bass(s, 0, midi, 1.0); });
  }
  auto place = [&](const std::vector<float>& sound, double beat, double level) {
    add_samples(t, at_beat(beat), sound, static_cast<float>(level));
  };

  for (int bar = 0; bar < kBars; ++bar) {
    const double b = bar * kBeatsPerBar;
    const bool fill = bar == kBars - 1;
    if (fill) {
      // The last bar's hits close up from whole to quarter beats and grow from 0.6 to 0.95,
      // leading into the full-level hit when the loop restarts. The tail of the hit at beat 31.75
      // wraps round under that start.
      const double hits[] = {0, 1, 2, 2.5, 3, 3.25, 3.5, 3.75};
      for (std::size_t i = 0; i < std::size(hits); ++i) place(don, b + hits[i], 0.6 + 0.05 * static_cast<double>(i));
    } else {
      place(don, b, 1.0);
      place(don, b + 2, 0.8);
      if (bar % 2 == 1) place(don, b + 2.5, 0.5);
    }
    place(hands, b + 1, 0.3);
    place(hands, b + 3, 0.3);
    place(rim, b + 1.5, 0.2);
    place(rim, b + 3.5, 0.2);
    if (!fill) place(rim, b + 3.75, 0.14);
    for (int e = 0; e < 2 * kBeatsPerBar; ++e) place(shake, b + 0.5 * e, e % 2 ? 0.09 : 0.05);

    const int root = kProgression[bar].bass_root;
    place(bass_notes[root], b, 0.4);
    place(bass_notes[root], b + 1.5, 0.3);
    place(bass_notes[root + 7], b + 2, 0.35);
    place(bass_notes[root + 12], b + 3, 0.3);
    for (double off : {0.5, 1.5, 2.5, 3.5}) place(plucks[bar], b + off, 0.05);
  }
  for (const Note& n : kTune) flute(t, n.beat, n.length, n.midi, 0.3, noise);

  // Scaling comes last, once all layers are summed, so the levels above only set the balance
  // between them. There is no closing fade, since it would leave a dip at the loop point.
  normalize(clip.samples, 0.8f);
  return clip;
}

}  // namespace bongaro::assets::sound
