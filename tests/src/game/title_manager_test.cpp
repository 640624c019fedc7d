/*
 * Drives the running game through GameHarness and checks how the title turns into play, what the
 * start-up stores, and which timers and cooldowns follow. Tests press buttons by object name, move
 * the game on with frame() and run(), then read TitleManager's fields, the values behind Key and
 * the captured log. Key works on the global preference store, so a value saved by a test is what
 * the game reads at its next step. To reach play, a test saves today's festival number, lets one
 * frame pass and presses the title button twice, in that order.
 */
#include "src/game/title_manager.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/platform/preference_store.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/core/time.h"
#include "src/game/festival_calendar.h"
#include "src/state/key.h"
#include "tests/support/game_harness.h"

using bongaro::Key;
using bongaro::TitleManager;
using bongaro::testing::GameHarness;

namespace {

// Looks the manager up at each call instead of keeping it, so callers get the current scene's one
// after a restart. The throw turns a missing object or component into a reported test failure
// instead of a null dereference.
TitleManager& title() {
  engine::Object* o = engine::find("TitleManager");
  if (!o || !o->get<TitleManager>()) throw std::runtime_error("no TitleManager in the scene");
  return *o->get<TitleManager>();
}

// Today's festival already held, so play does not begin with a rollover.
void festival_held() { Key::SaveToday(bongaro::festival_number(engine::utc_now())); }

// Presses the title button twice and waits for the title to end.
void start_playing(GameHarness& game) {
  // A first start leaves Key::today() at -1, so the number must be saved before the presses.
  festival_held();
  game.frame();  // the title shows from the first frame on
  // A failed ASSERT returns from this helper only, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(game.press("titleButton"));
  ASSERT_TRUE(game.press("titleButton"));
  // Longer than the 0.3 s within which two presses are known to start play.
  game.run(0.5f);
  ASSERT_TRUE(title().isGameStart);
}

}  // namespace

TEST(TitleManager, FirstStartWritesFirstTimeAndAdTimeAndLogsTheTroop) {
  GameHarness game("2023-01-01T10:00:00Z");
  ASSERT_TRUE(game.start());
  auto& prefs = engine::preferences();
  EXPECT_EQ(prefs.get_string("firstTime"), "2023-01-01 10:00:00Z");
  // Five minutes after firstTime.
  EXPECT_EQ(prefs.get_string("adTime"), "2023-01-01 10:05:00Z");
  EXPECT_TRUE(game.log.contains("LOAD ゴリラの増援数 0"));
  EXPECT_EQ(Key::today(), -1);
  EXPECT_EQ(Key::volumeV2(), 10);
  // The start-up hides the interface and the festival dialogs, and shows the version gate.
  EXPECT_FALSE(title().uiImage->object()->active_self());
  EXPECT_FALSE(title().result->object()->active_self());
  EXPECT_FALSE(title().noticeImage->object()->active_self());
  EXPECT_TRUE(title().versionDialog->active_self());

  // A later start keeps both instants.
  ASSERT_TRUE(game.restart("2023-01-02T11:00:00Z"));
  // The second start is 25 hours later, so an instant written again would show 2023-01-02.
  EXPECT_EQ(engine::preferences().get_string("firstTime"), "2023-01-01 10:00:00Z");
  EXPECT_EQ(engine::preferences().get_string("adTime"), "2023-01-01 10:05:00Z");
}

TEST(TitleManager, SavedValuesSurviveQuitAndRestart) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  // The volume and the day differ from the first-start values, 10 and -1, so a lost store cannot
  // pass unnoticed.
  Key::SaveVolume(3);
  Key::SaveName("ゴリラ42");
  Key::SaveToday(124);
  Key::SaveDailyScore(12.5f);
  Key::SaveAddZodezer(4);
  ASSERT_TRUE(game.restart());
  EXPECT_EQ(Key::volumeV2(), 3);
  EXPECT_EQ(Key::playername(), "ゴリラ42");
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), 12.5f);
  // The integer reading of 12.5 is 12, not 13.
  EXPECT_EQ(Key::dailyScore(), 12);
  EXPECT_EQ(Key::today(), 124);
  ASSERT_EQ(Key::addSkins().size(), 1u);
  EXPECT_EQ(Key::addSkins()[0], 4);
}

TEST(TitleManager, InitDataSwitchStartsFromAnEmptyStore) {
  engine::log::Capture log;
  engine::PreferenceStore store;
  store.set_int("volumeV2", 2);
  store.set_string("userid", "abc");
  engine::set_preferences(&store);
  {
    engine::Engine engine;
    engine::Object* o = engine::Object::create("TitleManager");
    // Adding a component to an active object could run its start-up at once; inactive, the object
    // waits until isInitData is set.
    o->set_active(false);
    o->add<TitleManager>().isInitData = true;
    o->set_active(true);
    EXPECT_EQ(Key::volumeV2(), 10);
    EXPECT_EQ(Key::userid(), "");
    // The key is absent although volumeV2() gives 10, so that 10 is a default and not a stored
    // value.
    EXPECT_FALSE(store.has_key("volumeV2"));
    // firstTime is there after the wipe, so the start-up clears the store first and writes its
    // instants afterwards.
    EXPECT_TRUE(store.has_key("firstTime"));
  }
  // The store is a local, so the global pointer is dropped before it ends, and after the inner
  // block has destroyed the engine that used it.
  engine::set_preferences(nullptr);
}

TEST(TitleManager, OnePressOnlyStartsTheTitleAnimation) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  game.run(3);
  EXPECT_FALSE(title().isGameStart);
  ASSERT_TRUE(game.press("titleButton"));
  game.run(3);
  EXPECT_TRUE(title().isStartTitle);
  EXPECT_FALSE(title().isGameStart);
}

// Presses by hand because start_playing() runs 0.5 s and would skip the moment checked here: no
// play at 0.15 s, play at 0.3 s.
TEST(TitleManager, TwoQuickPressesStartPlayRightAfterTheTitleAnimation) {
  GameHarness quick;
  ASSERT_TRUE(quick.start());
  festival_held();
  quick.frame();
  ASSERT_TRUE(quick.press("titleButton"));
  ASSERT_TRUE(quick.press("titleButton"));
  // The 0.2 s title animation and its 0.2 s wait, then play.
  quick.run(0.15f);
  EXPECT_FALSE(title().isGameStart);
  quick.run(0.15f);
  EXPECT_TRUE(title().isGameStart);
  EXPECT_TRUE(quick.log.contains("げーむかいし"));
  EXPECT_TRUE(title().uiImage->object()->active_self());
  EXPECT_TRUE(title().countObj->object()->active_self());
  // The title pictures fade out and are hidden.
  quick.run(0.6f);
  EXPECT_FALSE(title().titleImage->object()->active_self());
  EXPECT_FALSE(title().titleImage2->object()->active_self());
}

TEST(TitleManager, PadsScoreFromTheMomentTheTitleStartsFadingOut) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  festival_held();
  game.frame();
  ASSERT_TRUE(game.press("titleButton"));
  ASSERT_TRUE(game.press("titleButton"));
  // Falls between two events: play has begun, but the title pictures are not hidden yet.
  game.run(0.3f);
  ASSERT_TRUE(title().isGameStart);
  ASSERT_TRUE(title().titleImage2->object()->active_self()) << "the title is still fading out";
  const int before = Key::dailyScore();
  ASSERT_TRUE(game.command("tap 3"));
  EXPECT_EQ(Key::dailyScore(), before + 1) << "the fading title button took the tap";
  game.run(0.2f);
  ASSERT_TRUE(game.command("tap 9"));
  EXPECT_EQ(Key::dailyScore(), before + 2);
}

TEST(TitleManager, IdleTimerRunsOnlyWhileTheInterfaceShowsAndFiresAfterTwentySeconds) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  title().SetTimeInit();
  // 19.9 s stays below the limit of 20 s, and the 0.3 s that follow bring the count to 20.2 s.
  game.run(19.9f);
  EXPECT_FALSE(game.log.contains("20ss"));
  game.run(0.3f);
  EXPECT_TRUE(game.log.contains("20ss"));
  // The timer starts over when it fires, so only the remainder of about 0.2 s is left.
  EXPECT_LT(title().time, 0.5f);

  title().uiImage->object()->set_active(false);
  float before = title().time;
  game.run(30);
  // Exact equality is meant: a stopped timer adds nothing, not even a rounding error.
  EXPECT_EQ(title().time, before) << "a hidden interface stops the idle timer";
}

TEST(TitleManager, FirstUploadComesAtTheFirstStepOfPlay) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  // Starting at 120 makes the upload due at once, so play does not have to wait for the first one.
  EXPECT_FLOAT_EQ(title().autoUserUpdateTime, 120);
  game.run(1);
  EXPECT_FALSE(game.log.contains("定期的なユーザー情報の送信と更新")) << "nothing is uploaded during the title";
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  EXPECT_TRUE(game.log.contains("定期的なユーザー情報の送信と更新"));
  // Unregistered, the timer is not reset.
  EXPECT_GT(title().autoUserUpdateTime, 120);
}

TEST(TitleManager, ReloadAndRankingButtonsIgnorePressesForTenSeconds) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  TitleManager& t = title();

  ASSERT_TRUE(game.press("reloadButton"));
  EXPECT_FALSE(t.reloadButton->interactable);
  EXPECT_FLOAT_EQ(t.reloadButton->object()->get<engine::ui::FadeGroup>()->alpha, 0.5f);
  ASSERT_TRUE(game.press("rankingButton"));
  EXPECT_FALSE(t.rankingButton->interactable);
  EXPECT_EQ(t.rankingIcon->color, (engine::Color{1, 1, 1, 0.5f}));

  game.run(5);
  // A press during the cooldown must not restart it.
  t.StartReload();
  t.PushButtonRanking();
  game.run(5.1f);
  EXPECT_TRUE(t.reloadButton->interactable);
  EXPECT_FLOAT_EQ(t.reloadButton->object()->get<engine::ui::FadeGroup>()->alpha, 1);
  EXPECT_TRUE(t.rankingButton->interactable);
  EXPECT_EQ(t.rankingIcon->color, engine::Color::white());
}

TEST(TitleManager, ReloadMakesTheNextStepUpload) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  Key::SaveID("registered");
  // The timer is still above 120 from the unregistered upload, so with an ID saved the next step
  // uploads and resets it.
  game.run(0.1f);
  ASSERT_LT(title().autoUserUpdateTime, 1) << "registered: the timer restarts after an upload";
  ASSERT_TRUE(game.press("reloadButton"));
  EXPECT_LT(title().autoUserUpdateTime, 1) << "the reload's upload ran at the next step";
}
