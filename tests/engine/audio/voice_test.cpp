/*
 * Drives voices through a loopback mixer and checks the rendered samples along with the state the
 * voices report. A typical test sets a clip and settings on a voice, calls play, then pulls frames
 * from the mixer; playback advances by the frames rendered, not by real time, so positions and end
 * frames can be computed. Constant clips make gain and length readable from single samples, while
 * tones serve for pitch. Voices sounding in the same mixer add up in the output, so a test must
 * account for earlier ones before it measures.
 */
#include "engine/audio/voice.h"

#include <gtest/gtest.h>

#include "tests/engine/audio/loopback_fixture.h"

namespace {

using engine::audio::Voice;
using namespace audio_test;

// The voices are locals of the test bodies and so are destroyed before the fixture's mixer.
class VoiceTest : public Loopback {};

TEST_F(VoiceTest, PitchScalesTheRenderedFundamental) {
  const auto clip = tone_clip(220.0, 1.0);
  struct Case {
    float pitch;
    double expected_hz;
  };
  // The last pitch gives 220 * 1.059463 = 233.08 Hz. At pitch 2 the 8192 frames use up 16,384 of
  // the clip's 44,100 samples, so no case runs off the end.
  for (const Case c : {Case{1.0f, 220.0}, Case{2.0f, 440.0}, Case{0.5f, 110.0}, Case{1.059463f, 233.08}}) {
    SCOPED_TRACE(c.pitch);
    Voice voice;
    voice.set_clip(clip);
    voice.set_pitch(c.pitch);
    voice.play();
    const auto out = render(8192);
    // The tolerance is half a percent, 1.1 Hz at 220. The 4096 samples are padded to 32,768, which
    // makes a bin 1.35 Hz wide, so the check relies on the peak being interpolated between bins.
    EXPECT_NEAR(fundamental_hz(slice(out, 1024, 4096), kRate, 50.0, 1000.0), c.expected_hz, c.expected_hz * 0.005);
  }
}

TEST_F(VoiceTest, PitchTwoConsumesTheClipTwiceAsFast) {
  Voice voice;
  voice.set_clip(constant_clip(0.5f, 0.5));
  voice.set_pitch(2.0f);
  voice.play();
  const auto out = render_seconds(0.5);
  // Half a second is 22,050 samples; at pitch 2 they last 11,025 frames, and the rest of the
  // render must be silent.
  EXPECT_NEAR(last_above(out, 0.01f), 11025, 64);
  EXPECT_FALSE(voice.is_playing());
}

TEST_F(VoiceTest, StartsSoundingWithinThePlayCall) {
  Voice voice;
  voice.set_clip(constant_clip(0.5f, 1.0));
  voice.play();
  EXPECT_TRUE(voice.is_playing());
  const auto out = render(64);
  EXPECT_GT(std::abs(out[0]), 0.1f) << "the first rendered frame after play() must carry the sound";
}

TEST_F(VoiceTest, StartPositionSkipsThatMuchOfTheClip) {
  Voice voice;
  voice.set_clip(constant_clip(0.5f, 1.0));
  voice.set_time(0.25f);
  EXPECT_FLOAT_EQ(voice.time(), 0.25f);
  voice.play();
  const auto first = render_seconds(0.1);
  EXPECT_NEAR(voice.time(), 0.35f, 0.002f);
  const auto rest = render_seconds(1.0);
  // 0.75 s of the clip remain after the start position; 0.1 s of them were rendered first.
  EXPECT_NEAR(last_above(rest, 0.01f), static_cast<long>(0.65 * kRate), 64);
  EXPECT_GT(peak(first), 0.1f);
  EXPECT_FALSE(voice.is_playing());
  EXPECT_FLOAT_EQ(voice.time(), 0.0f);
}

TEST_F(VoiceTest, StartPositionIsConsumedByPlay) {
  Voice voice;
  voice.set_clip(constant_clip(0.5f, 0.5));
  // Leaves 0.1 s of the clip, so the 0.2 s render plays it to the end. Were the position kept for
  // the second play, 0.4 + 0.1 would reach the end again instead of reading 0.1.
  voice.set_time(0.4f);
  voice.play();
  render_seconds(0.2);
  voice.play();  // no new position: from the beginning
  render_seconds(0.1);
  EXPECT_NEAR(voice.time(), 0.1f, 0.002f);
}

TEST_F(VoiceTest, RestartingASoundingVoiceStartsFromTheNewPosition) {
  // A pad pressed again while its note still sounds: position first, then play.
  const auto clip = constant_clip(0.5f, 1.0);
  Voice voice;
  voice.set_clip(clip);
  voice.set_time(0.25f);
  voice.play();
  render_seconds(0.3);
  voice.set_clip(clip);
  voice.set_time(0.25f);
  voice.play();
  // Read before rendering: the old note stood at 0.25 + 0.3 = 0.55, so 0.25 shows that the restart
  // took effect at once.
  EXPECT_NEAR(voice.time(), 0.25f, 0.002f);
  const auto out = render_seconds(1.0);
  EXPECT_NEAR(last_above(out, 0.01f), static_cast<long>(0.75 * kRate), 64);
}

TEST_F(VoiceTest, SettingTheTimeWhilePlayingSeeks) {
  Voice voice;
  voice.set_clip(constant_clip(0.5f, 1.0));
  voice.play();
  render_seconds(0.1);
  // While the voice sounds, the move needs no further play. It leaves 1.0 - 0.9 = 0.1 s, or 4,410
  // frames.
  voice.set_time(0.9f);
  EXPECT_NEAR(voice.time(), 0.9f, 0.002f);
  const auto out = render_seconds(0.5);
  EXPECT_NEAR(last_above(out, 0.01f), static_cast<long>(0.1 * kRate), 64);
}

TEST_F(VoiceTest, LoopKeepsPlayingPastTheClipEnd) {
  Voice voice;
  voice.set_clip(tone_clip(220.0, 0.2));
  voice.set_loop(true);
  voice.play();
  const auto out = render_seconds(1.0);
  EXPECT_TRUE(voice.is_playing());
  EXPECT_GT(rms(slice(out, static_cast<std::size_t>(0.9 * kRate), 2048)), 0.05);
  EXPECT_LT(voice.time(), 0.2f);

  voice.set_loop(false);  // the running pass is the last one
  render_seconds(0.25);
  EXPECT_FALSE(voice.is_playing());
}

TEST_F(VoiceTest, LoopingStartPastTheEndWrapsAndOneTimeStartPastTheEndIsSilent) {
  Voice looping;
  looping.set_clip(constant_clip(0.5f, 0.5));
  looping.set_loop(true);
  looping.set_time(1.2f);
  looping.play();
  EXPECT_TRUE(looping.is_playing());
  // Two whole passes drop out: 1.2 - 2 * 0.5 = 0.2.
  EXPECT_NEAR(looping.time(), 0.2f, 0.002f);
  // Both voices share the mixer; left looping, this one would break the silence expected below.
  looping.stop();

  Voice once;
  once.set_clip(constant_clip(0.5f, 0.5));
  once.set_time(0.7f);
  once.play();
  EXPECT_FALSE(once.is_playing());
  EXPECT_EQ(peak(render(1024)), 0.0f);
}

TEST_F(VoiceTest, StopSilencesTheVoiceAndItsOneShots) {
  Voice voice;
  voice.set_clip(tone_clip(220.0, 1.0));
  voice.set_loop(true);
  voice.play();
  voice.play_one_shot(constant_clip(0.3f, 1.0));
  EXPECT_GT(rms(render(2048)), 0.05);
  voice.stop();
  EXPECT_FALSE(voice.is_playing());
  EXPECT_EQ(voice.one_shots_playing(), 0u);
  EXPECT_FLOAT_EQ(voice.time(), 0.0f);
  EXPECT_EQ(peak(render(2048)), 0.0f);
}

TEST_F(VoiceTest, OneShotsAddToWhatPlaysOnTheVoice) {
  const auto level = constant_clip(0.2f, 1.0);
  Voice voice;
  voice.set_clip(level);
  voice.play();
  const float alone = render(256)[128];
  ASSERT_GT(alone, 0.05f);

  voice.play_one_shot(level);
  voice.play_one_shot(level, 0.5f);
  EXPECT_TRUE(voice.is_playing()) << "a one-shot must not replace the voice's clip";
  EXPECT_EQ(voice.one_shots_playing(), 2u);
  // The clip, a full one-shot and one at half scale add up to 1 + 1 + 0.5 = 2.5 times the level.
  EXPECT_NEAR(render(256)[128], alone * 2.5f, alone * 0.01f);

  voice.play();  // restarting the clip leaves running one-shots alone
  EXPECT_NEAR(render(256)[128], alone * 2.5f, alone * 0.01f);
  EXPECT_EQ(voice.one_shots_playing(), 2u);
}

TEST_F(VoiceTest, OneShotsFollowTheVoiceVolumeAndEndByThemselves) {
  Voice voice;
  voice.set_volume(0.5f);
  voice.play_one_shot(constant_clip(0.4f, 0.1));
  const float half = render(256)[128];
  voice.set_volume(1.0f);
  render(256);  // gain changes glide over one block
  // The one-shot lasts 4,410 frames and this render ends at frame 768, so it still sounds.
  EXPECT_NEAR(render(256)[128], 2.0f * half, half * 0.01f);
  render_seconds(0.2);
  EXPECT_EQ(voice.one_shots_playing(), 0u);
  EXPECT_FALSE(voice.is_playing());
}

TEST_F(VoiceTest, TooManyOneShotsReplaceTheOldest) {
  Voice voice;
  const auto level = constant_clip(0.05f, 1.0);
  for (int i = 0; i < 11; ++i) voice.play_one_shot(level);
  EXPECT_EQ(voice.one_shots_playing(), 8u) << "eight at most";
  // Eight equal one-shots sound together, so one more adds an eighth; this checks by ear the count
  // reported above.
  const float many = render(256)[128];
  Voice single;
  single.play_one_shot(level);
  EXPECT_NEAR(render(256)[128] - many, many / 8.0f, many * 0.01f);
}

TEST_F(VoiceTest, ZeroGainRendersSilence) {
  const auto clip = tone_clip(220.0, 1.0, 0.8f);
  {
    Voice voice;
    voice.set_clip(clip);
    voice.set_volume(0.0f);
    voice.play();
    EXPECT_EQ(peak(render(4096)), 0.0f) << "voice volume 0";
  }
  {
    Voice voice;
    voice.play_one_shot(clip, 0.0f);
    EXPECT_EQ(peak(render(4096)), 0.0f) << "one-shot scale 0";
  }
  {
    Voice voice;
    voice.set_clip(clip);
    voice.play();
    // Comes last, since it silences the whole mixer and would make the other two cases pass by
    // themselves.
    mixer.set_master_gain(0.0f);
    render(4096);  // the gain change glides over one block
    EXPECT_EQ(peak(render(4096)), 0.0f) << "master gain 0";
  }
}

TEST_F(VoiceTest, VolumeScalesLinearly) {
  Voice voice;
  voice.set_clip(constant_clip(0.5f, 1.0));
  voice.play();
  const float full = render(256)[128];
  voice.set_volume(0.25f);
  render(256);
  EXPECT_NEAR(render(256)[128], 0.25f * full, full * 0.01f);
  mixer.set_master_gain(0.5f);
  render(4096);
  EXPECT_NEAR(render(256)[128], 0.125f * full, full * 0.01f);
}

TEST_F(VoiceTest, ChangingTheClipStopsThePlayback) {
  Voice voice;
  voice.set_clip(constant_clip(0.5f, 1.0));
  voice.play();
  voice.set_clip(constant_clip(0.5f, 1.0));
  EXPECT_FALSE(voice.is_playing());
  voice.play();
  EXPECT_TRUE(voice.is_playing());
}

TEST_F(VoiceTest, CopyCarriesSettingsButNotPlayback) {
  Voice voice;
  voice.set_clip(constant_clip(0.5f, 1.0));
  voice.set_pitch(1.5f);
  voice.set_volume(0.5f);
  voice.set_loop(true);
  voice.play();
  // Copied while the original sounds, so a playback shared between the two would show in the
  // checks below.
  Voice copy(voice);
  EXPECT_FALSE(copy.is_playing());
  EXPECT_EQ(copy.clip(), voice.clip());
  EXPECT_FLOAT_EQ(copy.pitch(), 1.5f);
  EXPECT_FLOAT_EQ(copy.volume(), 0.5f);
  EXPECT_TRUE(copy.loop());
  copy.stop();
  EXPECT_TRUE(voice.is_playing()) << "the copy has its own playback";
}

// Uses plain TEST, so no mixer is open at first: play and play_one_shot must then leave nothing
// playing.
TEST(VoiceWithoutMixer, KeepsSettingsSilentlyAndPlaysOnceAMixerOpens) {
  Voice voice;
  voice.set_clip(constant_clip(0.5f, 1.0));
  voice.set_time(0.5f);
  voice.play();
  voice.play_one_shot(voice.clip());
  EXPECT_FALSE(voice.is_playing());
  EXPECT_EQ(voice.one_shots_playing(), 0u);

  // Declared after the voice and so destroyed first: the voice outlives its mixer here, the
  // reverse of the fixture's tests.
  engine::audio::Mixer mixer;
  ASSERT_TRUE(mixer.open(engine::audio::Mode::loopback));
  voice.set_time(0.5f);
  voice.play();
  EXPECT_TRUE(voice.is_playing());
  EXPECT_NEAR(voice.time(), 0.5f, 0.002f);
}

}  // namespace
