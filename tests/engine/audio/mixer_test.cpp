/*
 * Checks the life of a mixer and what it means for voices and clips: one open mixer at a time,
 * opening modes, rendering, advancing by game time, and closing and reopening. Plain tests open
 * their own mixers, while the fixtures start with a loopback one already open. Voices are never
 * handed a mixer; they play on whichever is open.
 */
#include "engine/audio/mixer.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/voice.h"
#include "engine/core/log.h"
#include "tests/engine/audio/loopback_fixture.h"

namespace {

using engine::audio::Mixer;
using engine::audio::Mode;
using engine::audio::Voice;
using namespace audio_test;

TEST(MixerTest, OnlyOneMixerIsOpenAtATime) {
  Mixer first;
  ASSERT_TRUE(first.open(Mode::loopback));
  EXPECT_EQ(Mixer::current(), &first);
  EXPECT_EQ(first.mode(), Mode::loopback);
  EXPECT_EQ(first.sample_rate(), 44100);

  Mixer second;
  EXPECT_FALSE(second.open(Mode::loopback));
  EXPECT_EQ(Mixer::current(), &first);

  first.close();
  EXPECT_EQ(Mixer::current(), nullptr);
  EXPECT_TRUE(second.open(Mode::loopback));
  EXPECT_EQ(Mixer::current(), &second);
}

TEST(MixerTest, AutomaticOpensWithoutSoundHardwareAndSaysSoOnce) {
  // The test environment has no sound hardware (ALSOFT_DRIVERS=null).
  engine::log::Capture capture;
  // The capture is already in place, so it sees what open logs. The lines are taken before any
  // voice plays, so the count covers opening alone.
  Mixer mixer;
  ASSERT_TRUE(mixer.open(Mode::automatic));
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("no audio device"), std::string::npos) << lines[0];

  // Voices work on it like on any device.
  Voice voice;
  voice.set_clip(constant_clip(0.5f, 1.0));
  voice.play();
  EXPECT_TRUE(voice.is_playing());
}

TEST(MixerTest, RenderIsSilentAndFalseUnlessLoopback) {
  // Room for 256 stereo frames, filled with ones so that a peak of 0 proves render wrote silence
  // rather than leaving the buffer alone.
  std::vector<float> out(512, 1.0f);
  Mixer closed;
  EXPECT_FALSE(closed.render(out.data(), 256));
  EXPECT_EQ(peak(out), 0.0f);

  Mixer speakers;
  // The test environment's null output stands in for speakers.
  if (!speakers.open(Mode::speakers)) GTEST_SKIP() << "no output device (run with ALSOFT_DRIVERS=null)";
  std::fill(out.begin(), out.end(), 1.0f);
  EXPECT_FALSE(speakers.render(out.data(), 256));
  EXPECT_EQ(peak(out), 0.0f);
}

TEST(MixerTest, RejectsUnusableSampleRates) {
  Mixer mixer;
  EXPECT_FALSE(mixer.open(Mode::loopback, 0));
  EXPECT_FALSE(mixer.is_open());
  ASSERT_TRUE(mixer.open(Mode::loopback, 48000));
  EXPECT_EQ(mixer.sample_rate(), 48000);
}

class MixerAdvance : public Loopback {};

TEST_F(MixerAdvance, MovesVoicesOnByGameTimeWithoutLosingPartFrames) {
  Voice voice;
  voice.set_clip(constant_clip(0.5f, 1.0));
  voice.play();
  // 144 frames per second: 306.25 output frames each, the quarters carried over.
  for (int frame = 0; frame < 72; ++frame) mixer.advance(1.0 / 144.0);
  // 72 steps of 306.25 frames make 22050, exactly 0.5 s. Dropping the quarters would end 18 frames
  // short, far outside the tolerance of 1.5.
  EXPECT_NEAR(voice.time(), 0.5f, 1.5f / kRate);
  mixer.advance(0.6);
  EXPECT_FALSE(voice.is_playing());
}

class MixerReopen : public Loopback {};

TEST_F(MixerReopen, ClipsAndVoicesOutliveAClosedMixerAndPlayOnTheNextOne) {
  const auto clip = constant_clip(0.5f, 1.0);
  ASSERT_TRUE(mixer.upload(*clip));
  Voice voice;
  voice.set_clip(clip);
  voice.set_loop(true);
  voice.play();
  voice.play_one_shot(clip);
  const float before = render(256)[128];

  mixer.close();
  // Closing ends the loop and the one-shot alike, and the voice has to be played again after
  // reopening, though its clip and loop setting remain.
  EXPECT_FALSE(voice.is_playing());
  EXPECT_EQ(voice.one_shots_playing(), 0u);
  voice.set_volume(0.5f);  // settings still apply while no mixer is open

  ASSERT_TRUE(mixer.open(Mode::loopback));
  voice.play();
  EXPECT_TRUE(voice.is_playing());
  // Before, the loop and the one-shot each gave half the level. Now only the loop sounds, at half
  // volume, which leaves a quarter.
  EXPECT_NEAR(render(256)[128], 0.25f * before, 0.01f * before);
}

TEST_F(MixerReopen, IdsOfAClosedMixerNeverTouchTheNextOne) {
  // OpenAL numbers buffers and sources afresh on each device, so the old numbers come back.
  auto old_clip = constant_clip(0.5f, 0.5);
  auto old_voice = std::make_unique<Voice>();
  old_voice->set_clip(old_clip);
  old_voice->play();
  mixer.close();
  ASSERT_TRUE(mixer.open(Mode::loopback));

  Voice voice;
  voice.set_clip(constant_clip(0.5f, 0.5));
  voice.play();
  // The old voice and clip are released only once the new voice is playing, when a delete by their
  // old numbers could hit its source or buffer.
  old_voice.reset();
  old_clip.reset();
  EXPECT_TRUE(voice.is_playing());
  EXPECT_GT(peak(render(256)), 0.1f);
}

}  // namespace
