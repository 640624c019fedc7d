/*
 * Examines the generated music and instrument clips as signals: finite values, peak level, silent
 * ends, the loop join, pitch and attack. Instrument clips and their start times are parallel lists
 * indexed by instrument id, and the pitch and attack tests use that pairing to find where a note
 * begins. The last test generates the clips twice and compares them sample by sample.
 */
#include "src/assets/sound_clips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/engine/audio/signal_measure.h"

namespace {

using namespace bongaro::assets;
using audio_test::fundamental_hz;
using audio_test::peak;
using audio_test::slice;

constexpr int kRate = 44100;

// Rounds to the nearest frame, since a plain cast would cut a product just under a whole number
// down by one. For example, 0.02 s is frame 882.
std::size_t frame_at(double seconds) { return static_cast<std::size_t>(std::lround(seconds * kRate)); }

TEST(SoundClips, EveryClipIsPlayableMonoAndWithinFullScale) {
  ASSERT_GE(music_clips().size(), 4u);
  ASSERT_EQ(instrument_clips().size(), static_cast<std::size_t>(kInstrumentCount));
  std::vector<engine::audio::ClipRef> all = music_clips();
  all.insert(all.end(), instrument_clips().begin(), instrument_clips().end());
  for (const auto& clip : all) {
    SCOPED_TRACE(clip->name());
    EXPECT_FALSE(clip->name().empty());
    EXPECT_TRUE(clip->valid());
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->sample_rate(), kRate);
    const auto& s = clip->data().samples;
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](float v) { return std::isfinite(v); }));
    EXPECT_LE(peak(s), 1.0f);
    // The lower bound catches a clip that is well formed but almost silent.
    EXPECT_GT(peak(s), 0.3f);
    if (clip == music_clips()[kClipTitleMusic]) continue;  // loops: checked below
    // A one-time sound starts and ends in silence, so it neither clicks on nor is cut off.
    EXPECT_LT(std::abs(s.front()), 1e-3f);
    EXPECT_LT(std::abs(s.back()), 1e-3f);
  }
}

TEST(SoundClips, TitleMusicLoopsWithoutASeam) {
  const auto& s = music_clips()[kClipTitleMusic]->data().samples;
  const double seconds = static_cast<double>(s.size()) / kRate;
  EXPECT_GE(seconds, 8.0);
  EXPECT_LE(seconds, 16.0);
  // The step from the last sample back to the first must look like any step inside the music.
  std::vector<float> steps(s.size() - 1);
  for (std::size_t i = 0; i + 1 < s.size(); ++i) steps[i] = std::abs(s[i + 1] - s[i]);
  // Puts the 99th percentile step in its sorted place without sorting the rest. With the largest
  // step as the limit, a single click inside the music would be enough to excuse a click at the
  // join.
  std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() * 99 / 100), steps.end());
  const float typical_large_step = steps[steps.size() * 99 / 100];
  EXPECT_LE(std::abs(s.front() - s.back()), typical_large_step);
  // And the music keeps sounding across the join: no gap at either side.
  EXPECT_GT(audio_test::rms(slice(s, s.size() - 2205, 2205)), 0.02);
  // 2205 frames are 50 ms at 44100 Hz.
  EXPECT_GT(audio_test::rms(slice(s, 0, 2205)), 0.02);
}

TEST(SoundClips, InstrumentsSoundTheirRecordedNote) {
  const auto& clips = instrument_clips();
  const auto& starts = instrument_start_times();
  for (int id = 0; id < kInstrumentCount; ++id) {
    SCOPED_TRACE(clips[id]->name());
    const double expected = instrument_recorded_hz(id);
    // Past the attack; the search spans more than an octave each way, so a note an octave off shows.
    const auto window = slice(clips[id]->data().samples, frame_at(starts[id] + 0.08), 4096);
    // The tolerance is half a percent, about 1.3 Hz at 261.63 Hz. A semitone is nearly 6 percent,
    // so a neighbouring note fails clearly.
    EXPECT_NEAR(fundamental_hz(window, kRate, expected / 2.5, expected * 2.5), expected, expected * 0.005);
  }
  EXPECT_NEAR(instrument_recorded_hz(3), 261.63, 0.01) << "the piano is recorded at C4";
}

TEST(SoundClips, StartTimesSkipTheLeadInToTheAttack) {
  const auto& clips = instrument_clips();
  const auto& starts = instrument_start_times();
  ASSERT_EQ(starts.size(), clips.size());
  for (int id = 0; id < kInstrumentCount; ++id) {
    SCOPED_TRACE(clips[id]->name());
    const auto& s = clips[id]->data().samples;
    const std::size_t start = frame_at(starts[id]);
    // This has to stop the test on failure: start is unsigned, and start - 1 below would wrap
    // round to a huge length if it were 0.
    ASSERT_GT(start, 0u) << "a lead-in to skip";
    ASSERT_LT(start, s.size() / 4);
    const float loudest = peak(s);
    // The quiet stretch ends just short of the start frame, which keeps a rounded start time from
    // pulling the first attack sample into it.
    EXPECT_LT(peak(slice(s, 0, start - 1)), 0.1f * loudest) << "quiet before the start time";
    EXPECT_GE(peak(slice(s, start, frame_at(0.02))), 0.5f * loudest) << "the attack right after it";
  }
}

TEST(SoundClips, GenerationIsDeterministic) {
  const auto music_a = generate_music_clips(), music_b = generate_music_clips();
  const auto instruments_a = generate_instrument_clips(), instruments_b = generate_instrument_clips();
  ASSERT_EQ(music_a.size(), music_b.size());
  ASSERT_EQ(instruments_a.size(), instruments_b.size());
  for (std::size_t i = 0; i < music_a.size(); ++i) EXPECT_EQ(music_a[i].samples, music_b[i].samples) << music_a[i].name;
  for (std::size_t i = 0; i < instruments_a.size(); ++i)
    EXPECT_EQ(instruments_a[i].samples, instruments_b[i].samples) << instruments_a[i].name;
  // Ties the shared clips to the generator: the copy in use holds the same samples as a fresh run,
  // with no tolerance.
  EXPECT_EQ(music_a[kClipDialog].samples, music_clips()[kClipDialog]->data().samples);
}

}  // namespace
