// The pads and the audio player in the running game: start-up wiring, the title sequence's sounds,
// taps through the script commands and the idle performance.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/world/animator.h"
#include "src/assets/gorilla.h"
#include "src/game/festival_calendar.h"
#include "src/game/title_manager.h"
#include "src/performance/audio_effect.h"
#include "src/performance/bongaro_manager.h"
#include "src/performance/bongaro_support.h"
#include "src/performance/keyboard.h"
#include "src/performance/note_table.h"
#include "src/scenes/game_scene.h"
#include "src/state/key.h"
#include "tests/support/game_harness.h"

namespace {

using bongaro::AudioEffect;
using bongaro::BongaroManager;
using bongaro::Key;
using bongaro::TitleManager;
using bongaro::testing::GameHarness;

// Neither the lookup nor the component is checked, so this is valid only once the game scene has
// loaded; the tests call enter_game first. The fresh lookup also makes it follow a restart or
// reload.
TitleManager& title() { return *engine::find("TitleManager")->get<TitleManager>(); }
BongaroManager& bongaro_manager() { return *title().bongaro; }
AudioEffect& player() { return *AudioEffect::main.get(); }

// The start scene hands over to the game scene after its checks.
void enter_game(GameHarness& game) {
  // Stops as soon as the title manager exists; the 600 frames only keep a failed load from looping
  // for ever.
  for (int i = 0; i < 600 && !engine::find("TitleManager"); ++i) game.frame();
  ASSERT_NE(engine::find("TitleManager"), nullptr) << "the game scene did not load";
  ASSERT_NE(AudioEffect::main.get(), nullptr);
}

// Today's festival is already held, so play starts without a rollover.
void start_playing(GameHarness& game) {
  // A failed assertion in a helper returns from that helper alone. The wrapper makes this function
  // stop too, before it uses a scene that never loaded.
  ASSERT_NO_FATAL_FAILURE(enter_game(game));
  Key::SaveToday(bongaro::festival_number(engine::utc_now()));
  game.frame();
  ASSERT_TRUE(game.press("titleButton"));
  // The first press begins the title sequence, the second starts play.
  ASSERT_TRUE(game.press("titleButton"));
  game.run(1.0f);  // the title pictures fade away and free the pads
  ASSERT_TRUE(title().isGameStart);
}

TEST(PerformanceScene, StartUpCreatesThePadsAppliesTheVolumeAndDressesTheLead) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(enter_game(game));
  BongaroManager& b = bongaro_manager();
  ASSERT_EQ(b.audios.size(), 15u);
  for (int id = 0; id < 15; ++id) {
    // Pads stand in rows of five under numbered parents: pad 7 gives 7 / 5 + 1 = 2, so it belongs
    // to keybordParent2.
    const std::string path = "keybordParent" + std::to_string(id / 5 + 1) + "/pad" + std::to_string(id);
    EXPECT_NE(title().keyboard->find(path), nullptr) << path;
  }
  // The pads already exist at the title, but their parent stays switched off.
  EXPECT_FALSE(b.keybord->object()->active_self());

  // First start: volume step 10, the top of the curve, on every channel.
  const float full = player().taru_curve.evaluate(1);
  EXPECT_FLOAT_EQ(player().bgm->volume(), full);
  EXPECT_FLOAT_EQ(player().bgm_se->volume(), full);
  EXPECT_FLOAT_EQ(player().se->volume(), full);

  // The lead is a live gorilla model that can perform.
  ASSERT_NE(b.animator, nullptr);
  EXPECT_TRUE(b.animator->object()->active_in_hierarchy());
  EXPECT_NE(b.animator->object()->get<bongaro::BongaroSupport>(), nullptr);

  // Both are saved before the restart, because the check is that start-up itself applies the saved
  // volume and skin.
  Key::SaveVolume(0);
  Key::SaveSkinID(3);
  ASSERT_TRUE(game.restart());
  ASSERT_NO_FATAL_FAILURE(enter_game(game));
  // Taken from the curve rather than written as zero, so the test holds for whatever the curve
  // gives at its lowest step.
  const float silent = player().taru_curve.evaluate(0);
  EXPECT_FLOAT_EQ(player().bgm->volume(), silent);
  EXPECT_FLOAT_EQ(player().bgm_se->volume(), silent);
  EXPECT_FLOAT_EQ(player().se->volume(), silent);
  EXPECT_EQ(bongaro_manager().animator->object()->name(), "gorilla_" + std::string(bongaro::assets::gorilla_look(3).name))
      << "the lead wears the saved skin";
}

TEST(PerformanceScene, TheTitleSequencePlaysItsSoundsAndMusic) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(enter_game(game));
  // Today's festival is held, so a beat that scored would be credited.
  Key::SaveToday(bongaro::festival_number(engine::utc_now()));
  game.frame();
  // Nothing plays before the first press, so the music found later was started by it.
  EXPECT_FALSE(player().bgm->is_playing());

  ASSERT_TRUE(game.press("titleButton"));
  EXPECT_GE(player().bgm_se->voice().one_shots_playing(), 1u) << "the button sound";
  auto* support = bongaro_manager().animator->object()->get<bongaro::BongaroSupport>();
  ASSERT_NE(support, nullptr);
  EXPECT_TRUE(support->play3.running()) << "the title performance";

  game.run(0.3f);
  EXPECT_TRUE(player().bgm->is_playing());
  EXPECT_EQ(player().bgm->clip(), player().clips[0]);
  EXPECT_TRUE(player().bgm->loop());
  EXPECT_GT(player().bgm->time(), 1.0f) << "started 1 s into the music";
  // One second of offset plus the 0.3 s just run is the furthest the music can have got.
  EXPECT_LT(player().bgm->time(), 1.3f);
  EXPECT_FLOAT_EQ(player().bgm->volume(), player().volumeBgm);

  game.run(1.0f);
  EXPECT_TRUE(bongaro_manager().sampleAudio->is_playing()) << "the lead's beats sound";
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), 0) << "the title performance scores nothing";

  ASSERT_TRUE(game.press("titleButton"));
  game.run(1.0f);
  // The counterpart to the zero above: a tap on the same day does score, so the title beats were
  // left out on purpose and not for want of a festival.
  ASSERT_TRUE(game.command("tap 3"));
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), 1) << "beats of play are credited on this day";
  game.run(4.0f);
  EXPECT_TRUE(player().bgm->is_playing());
  // Five seconds after the second press the music still plays but is quieter; the 5.5 s that
  // follow carry it past the end of the fade.
  EXPECT_LT(player().bgm->volume(), player().volumeBgm);
  game.run(5.5f);
  EXPECT_FALSE(player().bgm->is_playing()) << "faded out and stopped";
}

TEST(PerformanceScene, TapsPlayNotesScoreAndCountUp) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  const float start = Key::dailyScoreF();

  ASSERT_TRUE(game.command("tap 3"));
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), start + 1);
  EXPECT_FLOAT_EQ(bongaro_manager().audios[3]->pitch(), bongaro::pad_pitch(3));
  EXPECT_TRUE(bongaro_manager().audios[3]->is_playing());
  // The counter text is compared only after a few frames, which give it time to show the new
  // score.
  game.run(0.1f);
  EXPECT_EQ(bongaro_manager().countText->text, std::to_string(Key::dailyScore()));

  // Holding one pad, a second one only sounds.
  ASSERT_TRUE(game.command("down 3"));
  // Pad 3 scored when it went down, giving start + 2 with the earlier tap; pad 9 adds a sound but
  // no point.
  ASSERT_TRUE(game.command("down 9"));
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), start + 2);
  EXPECT_TRUE(bongaro_manager().audios[9]->is_playing());
  ASSERT_TRUE(game.command("up 9"));
  game.run(0.2f);
  // Pad 3 is still held, yet a fresh tap on 9 after the pause scores, so a held pad does not block
  // scoring for good.
  ASSERT_TRUE(game.command("tap 9"));
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), start + 3);
  ASSERT_TRUE(game.command("up 3"));
}

TEST(PerformanceScene, TwentySecondsWithoutAPressStartTheIdlePerformance) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  const float start = Key::dailyScoreF();
  // Stays short of the idle limit, so the score must not have moved.
  game.run(19.0f);
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), start);
  // Long enough to pass the limit and let the lead finish its scoring beats.
  game.run(3.5f);
  EXPECT_TRUE(game.log.contains("20ss"));
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), start + 3) << "three scoring beats of the lead";

  // A press restarts the idle timer.
  game.run(15.0f);
  ASSERT_TRUE(game.command("tap 0"));
  // 15 s and 10 s together exceed the 20 s limit. Had the tap not restarted the timer, a second
  // performance would have added points beyond the tap's one.
  game.run(10.0f);
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), start + 4);
}

TEST(PerformanceScene, TheAudioPlayerOutlivesAReloadOfTheGameScene) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(enter_game(game));
  AudioEffect* first = AudioEffect::main.get();
  // Looped, so the music cannot end by itself and silence after the reload would mean the player
  // was lost.
  first->PlayBGM(first->clips[0], true, false, 0);
  engine::scenes().load(bongaro::scenes::kGameScene);
  // Frames are needed for the requested load to happen and for the new scene's objects to start.
  game.frame();
  game.frame();
  EXPECT_EQ(AudioEffect::main.get(), first);
  EXPECT_TRUE(first->bgm->is_playing());
  // The reloaded scene's start-up created its pads and plays through the same player.
  ASSERT_NE(engine::find("TitleManager"), nullptr);
  // The count belongs to the new scene's manager: 15 pads, not added to those of the old scene.
  EXPECT_EQ(bongaro_manager().audios.size(), 15u);
  // The new scene's own player went again.
  EXPECT_EQ(engine::find("AudioEffect"), first->object());
}

}  // namespace
