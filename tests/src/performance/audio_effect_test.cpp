/*
 * Checks the audio player's volume steps, looping, fades, one-shot effects and survival across a
 * scene load. Tests that depend on a given volume save a step through Key and then call SetVolume,
 * which turns the saved step into the volume of the channels. Results are read from the engine's
 * audio sources. Time passes when a test calls frames, so fades and clip ends are reached by
 * running simulated seconds.
 */
#include "src/performance/audio_effect.h"

#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "src/assets/sound_clips.h"
#include "tests/src/performance/performance_fixture.h"

namespace performance_test {
namespace {

using bongaro::AudioEffect;
using bongaro::Key;

class AudioPlayer : public PerformanceTest {
 protected:
  // Compares the three sources and the two stored volumes with one value, so a source that drifts
  // from the stored figure fails as well.
  void expect_channels(float v) {
    EXPECT_FLOAT_EQ(player->bgm->volume(), v);
    EXPECT_FLOAT_EQ(player->bgm_se->volume(), v);
    EXPECT_FLOAT_EQ(player->se->volume(), v);
    EXPECT_FLOAT_EQ(player->volumeBgm, v);
    EXPECT_FLOAT_EQ(player->volumeSe, v);
  }
  const engine::audio::ClipRef& music() const { return player->clips[0]; }
};

TEST_F(AudioPlayer, OneLivePlayerThatOutlivesSceneLoads) {
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->object()->kept_across_loads());
  player->PlayBGM(music(), true, false, 0);

  // The next scene brings its own copy, which removes itself.
  engine::Object* copy = nullptr;
  // The callback runs inside load_now and hands the new object out through the captured reference,
  // so copy must outlive the load.
  engine::scenes().register_scene("next", [&copy] {
    copy = engine::Object::create("AudioEffect");
    copy->add<AudioEffect>();
  });
  engine::scenes().load_now("next");
  // The weak reference has to be taken before the next frame: the copy is destroyed by then, and
  // reading the raw pointer would be invalid.
  engine::WeakRef<engine::Object> copy_ref(copy);
  frames(0.02f);
  EXPECT_FALSE(copy_ref);
  EXPECT_EQ(AudioEffect::main.get(), player);
  EXPECT_TRUE(player->bgm->is_playing()) << "the music plays on across the load";
}

TEST_F(AudioPlayer, TheVolumeStepGoesThroughTheCurveToEveryChannel) {
  // The scene's curve rises from silence to full volume.
  EXPECT_FLOAT_EQ(player->taru_curve.evaluate(0), 0);
  EXPECT_FLOAT_EQ(player->taru_curve.evaluate(1), 1);
  for (int step = 1; step <= 10; ++step)
    EXPECT_GT(player->taru_curve.evaluate(step / 10.0f), player->taru_curve.evaluate((step - 1) / 10.0f));

  create_pads();
  // Step 4 follows step 10 so that a lowered volume is covered too; it is looked up on the curve
  // at 4 / 10 = 0.4.
  for (int step : {0, 10, 4}) {
    SCOPED_TRACE(step);
    Key::SaveVolume(step);
    player->SetVolume(0.123f, 0.456f);  // the arguments do not count
    const float v = player->taru_curve.evaluate(static_cast<float>(step) / 10);
    EXPECT_FLOAT_EQ(player->GetVolume2(), v);
    expect_channels(v);
    // Pad notes and samples read the volume when they start.
    down(8);
    up(8);
    EXPECT_FLOAT_EQ(voice(8).volume(), v);
    bongaro->BongaroSoundPlaySample(0);
    EXPECT_FLOAT_EQ(bongaro->sampleAudio->volume(), v);
  }
}

TEST_F(AudioPlayer, MusicStartsAtItsPositionLoopingAtTheVolume) {
  Key::SaveVolume(5);
  player->SetVolume(0, 0);
  player->PlayBGM(music(), true, false, 1);
  EXPECT_TRUE(player->bgm->is_playing());
  EXPECT_TRUE(player->bgm->loop());
  EXPECT_EQ(player->bgm->clip(), music());
  EXPECT_NEAR(player->bgm->time(), 1.0, 1e-3);
  EXPECT_FLOAT_EQ(player->bgm->volume(), player->volumeBgm);

  // The loop carries on past the clip's end.
  frames(static_cast<float>(music()->length_seconds()) + 0.5f, 0.05f);
  EXPECT_TRUE(player->bgm->is_playing());

  player->StopBGM();
  EXPECT_FALSE(player->bgm->is_playing());
  player->PlayBGM(player->clips[1], false, false, 0);
  EXPECT_FALSE(player->bgm->loop());
}

TEST_F(AudioPlayer, FadeInRisesFromSilenceOverTwoSeconds) {
  Key::SaveVolume(6);
  player->SetVolume(0, 0);
  const float full = player->volumeBgm;
  player->PlayBGM(music(), true, true, 0);
  EXPECT_FLOAT_EQ(player->bgm->volume(), 0);
  frames(1.0f);
  EXPECT_GT(player->bgm->volume(), 0);
  EXPECT_LT(player->bgm->volume(), full);
  // The two waits add up to 2.1 s, just beyond the two-second fade.
  frames(1.1f);
  EXPECT_FLOAT_EQ(player->bgm->volume(), full);
  EXPECT_FLOAT_EQ(player->volumeBgm, full) << "a fade does not change the applied volume";
}

TEST_F(AudioPlayer, FadeOutStopsTheMusicAtTheEnd) {
  player->SetVolume(0, 0);
  player->PlayBGM(music(), true, false, 1);
  player->FadeOutBGM(10);
  frames(5.0f, 0.05f);
  EXPECT_TRUE(player->bgm->is_playing());
  EXPECT_GT(player->bgm->volume(), 0);
  EXPECT_LT(player->bgm->volume(), player->volumeBgm);
  // 5.0 + 5.1 = 10.1 s, slightly more than the requested ten, so the fade has ended and the source
  // must be stopped as well as silent.
  frames(5.1f, 0.05f);
  EXPECT_FLOAT_EQ(player->bgm->volume(), 0);
  EXPECT_FALSE(player->bgm->is_playing());
}

TEST_F(AudioPlayer, PlayingMusicDuringAFadeOutCancelsIt) {
  player->SetVolume(0, 0);
  player->PlayBGM(music(), true, false, 1);
  player->FadeOutBGM(10);
  frames(4.0f, 0.05f);
  player->PlayBGM(music(), true, false, 0);
  EXPECT_FLOAT_EQ(player->bgm->volume(), player->volumeBgm);
  // 4 + 8 = 12 s since the fade-out began. Had it survived the new PlayBGM, it would have stopped
  // the music at 10 s.
  frames(8.0f, 0.05f);
  EXPECT_TRUE(player->bgm->is_playing());
  EXPECT_FLOAT_EQ(player->bgm->volume(), player->volumeBgm);

  // A fade-in started during a fade-out ends at full volume, not in silence.
  player->FadeOutBGM(10);
  frames(1.0f, 0.05f);
  player->PlayBGM(music(), true, true, 0);
  // Long enough for both the nine seconds left of the fade-out and the whole fade-in, so whichever
  // one wrote the volume last would show here.
  frames(12.0f, 0.05f);
  EXPECT_TRUE(player->bgm->is_playing());
  EXPECT_FLOAT_EQ(player->bgm->volume(), player->volumeBgm);
}

TEST_F(AudioPlayer, EffectSoundsOverlapOnTheirChannels) {
  player->SetVolume(0, 0);
  player->PlaySE_BGM(player->clips[2]);
  player->PlaySE_BGM(player->clips[2]);
  player->PlaySE(player->clips[1]);
  EXPECT_EQ(player->bgm_se->voice().one_shots_playing(), 2u);
  EXPECT_EQ(player->se->voice().one_shots_playing(), 1u);
  // Effects must not start the music source, even though PlaySE_BGM has music in its name.
  EXPECT_FALSE(player->bgm->is_playing());
  frames(static_cast<float>(player->clips[2]->length_seconds()) + 0.1f, 0.05f);
  EXPECT_EQ(player->bgm_se->voice().one_shots_playing(), 0u);
  EXPECT_EQ(player->clip(9), nullptr) << "an index past the table is no clip";
}

}  // namespace
}  // namespace performance_test
