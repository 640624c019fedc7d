// The barrel side of TitleManager in the running game: the gauge maximum, the wobble, the barrel
// event from the press to the closed result, its prizes and the ad offer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/tween/animation_curve.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/world/animator.h"
#include "engine/world/camera.h"
#include "src/ads/ad_manager.h"
#include "src/performance/bongaro_manager.h"
#include "src/performance/buff_manager.h"
#include "src/state/key.h"
#include "src/state/utc_time.h"
#include "tests/src/game/festival_test_support.h"

namespace bongaro::testing {
namespace {

// Two keys of equal value with zero tangents make the curve give v wherever it is evaluated, so
// the gauge maximum can be worked out without knowing how far the collection has come.
engine::AnimationCurve flat(float v) { return engine::AnimationCurve{{0, v, 0, 0}, {1, v, 0, 0}}; }

// Every test begins with play already started and a fixed clock. Fatal assertions inside the
// helpers only leave the helper, which is why the tests wrap those calls in
// ASSERT_NO_FATAL_FAILURE.
class BarrelEvent : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.start());
    ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  }
  BuffManager& buff() { return *title().buffManager; }
  // Owns every pool item but the last `left` (the pool keeps its order).
  void leave_in_pool(int left) { buff().barrels.resize(static_cast<std::size_t>(left)); }
  // Presses the barrel button with a full gauge and runs the event to its result dialog.
  void smash() {
    Key::SaveTaruGauge(title().taruGaugeMax());
    ASSERT_TRUE(game.press("taruButton"));
    // Three seconds are enough for the whole event: the step by step test below sees the result
    // dialog after 2.75 s.
    game.run(3);
    ASSERT_TRUE(shown(title().buffDialog2));
  }
  void close_result() { ASSERT_TRUE(game.press("Canvas/dialogs/buffDialog2/close")); }
  // The shown copy of a template (the templates themselves are switched off).
  static engine::Object* copy_of(const char* name) { return engine::find(name); }

  GameHarness game{"2023-01-01T10:00:00Z"};
};

// The maximum runs from 100 at curve value 0 to 2000 at 1, so 0.25 gives 100 + 0.25 * 1900 = 575.
// With an empty pool the curve no longer matters: a value of 0 would otherwise give 100.
TEST_F(BarrelEvent, GaugeMaximumFollowsTheCollection) {
  TitleManager& t = title();
  EXPECT_EQ(t.taruGaugeMax(), 100) << "the scene's curve starts at 0";
  t.taru_curve = flat(0.25f);
  leave_in_pool(11);
  EXPECT_EQ(t.taruGaugeMax(), 575);
  t.taru_curve = flat(1.7f);
  EXPECT_EQ(t.taruGaugeMax(), 2000) << "the curve is clamped to 1";
  leave_in_pool(0);
  t.taru_curve = flat(0);
  EXPECT_EQ(t.taruGaugeMax(), 2000) << "nothing left: the fixed maximum";

  // Adding stops at both ends: 1995 + 10 is held at 2000, and 2000 - 5000 at 0.
  Key::SaveTaruGauge(1995);
  t.TaruGaugeAdd(10);
  EXPECT_EQ(Key::taru_gauge(), 2000);
  t.TaruGaugeAdd(-5000);
  EXPECT_EQ(Key::taru_gauge(), 0);
}

TEST_F(BarrelEvent, TheGaugeBarShowsTheFillAndAFullBarrelWobblesUntilSpent) {
  TitleManager& t = title();
  Key::SaveTaruGauge(25);
  game.run(0.1f);
  // The maximum is 100 here, so a gauge of 25 scales the bar to a quarter.
  EXPECT_FLOAT_EQ(t.barrelButtonGaugeTransform->transform().local_scale.y, 0.25f);
  EXPECT_FALSE(t.taruSequence.is_active());

  Key::SaveTaruGauge(t.taruGaugeMax());
  game.run(0.05f);
  ASSERT_TRUE(t.taruSequence.is_playing());
  EXPECT_FLOAT_EQ(t.taruSequence.duration(false), 3.2f);
  EXPECT_EQ(t.taruSequence.loops(), -1);
  engine::Transform& icon = t.taruButtonIcon->transform();
  // One pass, sampled: the squashes in its first second, the rocking after.
  float squash = 0, rock = 0;
  // 160 steps of 0.02 s make up the 3.2 s of one pass. The squash is taken from the first 50 steps
  // (up to 1 s) and the rocking from step 75 on (after 1.5 s), so the change from one to the other
  // counts for neither.
  for (int i = 0; i < 160; ++i) {
    game.run(0.02f);
    if (i < 50) squash = std::max(squash, icon.local_scale.y);
    if (i >= 75) rock = std::max(rock, std::abs(engine::ui::z_angle_degrees(icon.local_rotation)));
  }
  EXPECT_NEAR(squash, 1.2f, 0.02f);
  EXPECT_NEAR(rock, 10, 0.5f);
  EXPECT_TRUE(t.taruSequence.is_playing()) << "it repeats";

  // Falling below the maximum must end the sequence and also put the icon back upright at its
  // normal size, or it would stay frozen in the middle of a wobble.
  Key::SaveTaruGauge(10);
  game.run(0.05f);
  EXPECT_FALSE(t.taruSequence.is_active());
  EXPECT_EQ(icon.local_scale, (engine::Vec3{1, 1, 1}));
  EXPECT_NEAR(engine::ui::z_angle_degrees(icon.local_rotation), 0, 1e-4f);
}

TEST_F(BarrelEvent, TheTicketIndicatorShowsWhileTicketsAreHeld) {
  engine::Object* indicator = buff().ticketInformIcon;
  ASSERT_NE(indicator, nullptr);
  // The indicator is first seen off with no tickets, so that its showing later is due to the
  // prize.
  Key::SaveTicketNum(0);
  game.run(0.05f);
  EXPECT_FALSE(shown(indicator));
  buff().GetBarrel(-1, false, false);  // a ticket prize
  game.run(0.05f);
  EXPECT_TRUE(shown(indicator));
}

TEST_F(BarrelEvent, ThePressWithoutAFullGaugeOffersTheAd) {
  TitleManager& t = title();
  // One point short of full is the closest case that must not start the event.
  Key::SaveTaruGauge(t.taruGaugeMax() - 1);
  ASSERT_TRUE(game.press("taruButton"));
  // As long as smash() waits, so a result dialog would have appeared by now if the event had run.
  game.run(3);
  EXPECT_TRUE(shown(t.adsBarrel));
  EXPECT_FALSE(shown(t.buffDialog2));
  EXPECT_TRUE(t.isGameStart);
  EXPECT_EQ(Key::taru_gauge(), t.taruGaugeMax() - 1);
}

TEST_F(BarrelEvent, AFullBarrelIsDroppedSmashedAndPaysThePrizeItShows) {
  TitleManager& t = title();
  engine::Object* camera = engine::world::Camera::main()->object();
  // Kept to check at the end that the camera has turned back to where it was.
  const engine::Vec3 camera_angles = camera->transform().local_euler_angles();
  // Good only until the prize is granted: a skin prize brings a new model, so the later checks
  // read the animator from t.bongaro again.
  engine::world::Animator* lead = t.bongaro->animator;
  const int tickets = Key::ticketNum();
  Key::SaveTaruGauge(t.taruGaugeMax());
  ASSERT_TRUE(game.press("taruButton"));

  // The play pauses at once.
  EXPECT_FALSE(shown(t.keyboard));
  // The gauge is spent on the press, before any prize is known.
  EXPECT_EQ(Key::taru_gauge(), 0);
  EXPECT_FALSE(t.isGameStart);
  EXPECT_TRUE(t.bongaro->isNotUpdate);
  EXPECT_FALSE(t.buttons->blocks_raycasts);
  game.run(0.25f);
  EXPECT_LT(t.buttons->alpha, 0.5f);
  EXPECT_LT(t.countObj->alpha, 0.5f);
  EXPECT_NEAR(lead->object()->transform().euler_angles().y, 170, 0.5f);
  EXPECT_NEAR(camera->transform().local_euler_angles().y, 3.4f, 0.05f);

  // The barrel falls from 10 units up onto its place.
  engine::Object* barrel = copy_of("taruObj");
  ASSERT_NE(barrel, nullptr);
  // The copy has no parent, so its position is not affected by any other object.
  EXPECT_EQ(barrel->parent(), nullptr);
  EXPECT_GT(barrel->transform().position().y, 0.451f);
  game.run(0.3f);
  // 0.55 s after the press the barrel has landed; at 0.25 s it was still above this height.
  EXPECT_NEAR(barrel->transform().position().y, 0.451f, 1e-4f);
  EXPECT_NEAR(barrel->transform().position().z, t.taruObj->transform().position().z, 1e-4f);

  // The smash, then the break.
  game.run(0.7f);
  EXPECT_EQ(lead->current_clip_name(0), "Zodezer_Attack");
  EXPECT_FLOAT_EQ(lead->speed(), 1.5f);
  // This brings the time since the press to about 1.95 s, when the whole barrel has been swapped
  // for the broken one and the result is still to come.
  game.run(0.7f);
  EXPECT_EQ(copy_of("taruObj"), nullptr) << "the whole barrel goes when it breaks";
  EXPECT_NE(copy_of("taruBreakObj"), nullptr);
  EXPECT_FALSE(shown(t.buffDialog2));

  game.run(0.8f);
  ASSERT_TRUE(shown(t.buffDialog2));
  EXPECT_FLOAT_EQ(t.bongaro->animator->speed(), 1) << "the lead (a new model after a skin prize)";
  // What the dialog shows is what was granted.
  const int owned = Key::sounds().size() + Key::skins().size() + Key::props().size();
  // The prize is random, but nothing was owned before, so owned is 0 or 1. An item moves from the
  // pool to the collection and a ticket leaves the pool alone, so the sum is 22 either way.
  EXPECT_EQ(owned + buff().GetBarrelItemLeft(), 22);
  if (owned == 0) {
    EXPECT_EQ(buff().dialog_title->text, "チケット");
    EXPECT_EQ(Key::ticketNum(), tickets + 1);
  } else if (Key::sounds().size() == 1) {
    // A new item is also put to use at once, so the current id must be the one just won; the same
    // holds for skins and props.
    EXPECT_EQ(buff().dialog_title->text, "楽器音");
    EXPECT_EQ(Key::soundid(), Key::sounds()[0]);
  } else if (Key::skins().size() == 1) {
    EXPECT_EQ(buff().dialog_title->text, "スキン");
    EXPECT_EQ(Key::skinid(), Key::skins()[0]);
  } else {
    EXPECT_EQ(buff().dialog_title->text, "視覚効果");
    EXPECT_EQ(Key::propid(), Key::props()[0]);
  }
  EXPECT_FALSE(t.allUnlock);

  // The play stays paused until the result is closed.
  game.run(5);
  // Time alone must not resume the play; only closing the result does.
  EXPECT_FALSE(t.isGameStart);
  ASSERT_NO_FATAL_FAILURE(close_result());
  EXPECT_FALSE(shown(t.buffDialog2));
  EXPECT_TRUE(t.isGameStart);
  EXPECT_FALSE(t.bongaro->isNotUpdate);
  EXPECT_TRUE(shown(t.keyboard));
  EXPECT_TRUE(t.buttons->blocks_raycasts);
  game.run(0.4f);
  EXPECT_FLOAT_EQ(t.buttons->alpha, 1);
  EXPECT_FLOAT_EQ(t.countObj->alpha, 1);
  // The lead was turned to 170 degrees for the event and faces 180 again after it.
  EXPECT_NEAR(t.bongaro->animator->object()->transform().euler_angles().y, 180, 0.5f);
  EXPECT_NEAR(camera->transform().local_euler_angles().y, camera_angles.y, 0.05f);
  EXPECT_FALSE(shown(t.outofstockDialog));
}

TEST_F(BarrelEvent, QuittingInTheMiddleOfTheEventLeavesAPlayableGame) {
  Key::SaveTaruGauge(title().taruGaugeMax());
  ASSERT_TRUE(game.press("taruButton"));
  game.run(0.5f);  // the barrel stands in the scene
  // Makes sure that the restart really falls inside the event, before any prize has been granted.
  ASSERT_NE(copy_of("taruObj"), nullptr);
  ASSERT_TRUE(game.restart());
  game.frame();
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  EXPECT_EQ(Key::taru_gauge(), 0) << "the barrel was spent when it dropped";
  // The prize had not been drawn yet, so the pool is still whole although the gauge is gone.
  EXPECT_EQ(buff().GetBarrelItemLeft(), 22);
  EXPECT_EQ(copy_of("taruObj"), nullptr);
  EXPECT_TRUE(shown(title().keyboard));
}

TEST_F(BarrelEvent, TakingTheLastItemShowsTheOutOfStockDialogOnce) {
  TitleManager& t = title();
  leave_in_pool(1);
  // One barrel in five gives the fallback ticket: smash until the last item comes out.
  for (int i = 0; i < 10 && buff().GetBarrelItemLeft() > 0; ++i) {
    // The chance of ten tickets in a row is 0.2 to the tenth power, about one in ten million. The
    // loop closes each result but that of the barrel that empties the pool, because allUnlock has
    // to be checked while that dialog is still open.
    ASSERT_NO_FATAL_FAILURE(smash());
    if (buff().GetBarrelItemLeft() > 0) {
      EXPECT_FALSE(t.allUnlock);
      ASSERT_NO_FATAL_FAILURE(close_result());
      EXPECT_FALSE(shown(t.outofstockDialog));
    }
  }
  ASSERT_EQ(buff().GetBarrelItemLeft(), 0);
  EXPECT_TRUE(t.allUnlock);
  // Closing this result uses up allUnlock and opens the out-of-stock dialog, so later barrels do
  // not bring it back.
  ASSERT_NO_FATAL_FAILURE(close_result());
  EXPECT_FALSE(t.allUnlock);
  ASSERT_TRUE(shown(t.outofstockDialog));
  engine::Object* close = t.outofstockDialog->find("close");
  EXPECT_FALSE(shown(close)) << "it cannot be closed at first";
  // The close button comes between 3.9 and 4.1 s after the dialog opens.
  game.run(3.9f);
  EXPECT_FALSE(shown(close));
  game.run(0.2f);
  EXPECT_TRUE(shown(close));
  ASSERT_TRUE(game.press("Canvas/dialogs/outofstockDialog/close"));
  EXPECT_FALSE(shown(t.outofstockDialog));

  EXPECT_EQ(t.taruGaugeMax(), 2000);
  ASSERT_NO_FATAL_FAILURE(smash());
  ASSERT_NO_FATAL_FAILURE(close_result());
  EXPECT_FALSE(shown(t.outofstockDialog)) << "only the barrel that emptied the pool shows it";
}

TEST_F(BarrelEvent, APointsPrizeLandsAfterTheResultClosesWithoutFeedingTheGauge) {
  TitleManager& t = title();
  Key::SaveDailyScore(10);
  Key::SaveTaruGauge(7);
  buff().GetBarrel(2, false, true);  // 500 points
  game.run(0.5f);
  EXPECT_EQ(Key::dailyScore(), 10) << "not before the dialog has shown";
  // GetBarrel was called directly, without the barrel event, so the test has to show the result
  // dialog itself; the points wait for it to open and then to close.
  t.buffDialog2->set_active(true);
  game.run(0.5f);
  EXPECT_EQ(Key::dailyScore(), 10) << "nor while it shows";
  t.OnCloseBuff();
  // The points land between 0.15 and 0.25 s after closing: 10 + 500 = 510.
  game.run(0.15f);
  EXPECT_EQ(Key::dailyScore(), 10);
  game.run(0.1f);
  EXPECT_EQ(Key::dailyScore(), 510);
  EXPECT_EQ(Key::taru_gauge(), 7);
}

TEST_F(BarrelEvent, BarrelsAfterTheLastItemAreCountedFromTheDaysFirst) {
  leave_in_pool(0);
  // Values other than zero make the reset visible. The first barrel on an empty pool clears the
  // flag and sets the count to 0, and the second raises it to 1.
  Key::SaveDistributeFlag(1);
  Key::SaveDistributeCnt(9);
  ASSERT_NO_FATAL_FAILURE(smash());
  EXPECT_EQ(Key::distributeCnt(), 0);
  EXPECT_EQ(Key::distributeFlag(), 0);
  ASSERT_NO_FATAL_FAILURE(close_result());
  ASSERT_NO_FATAL_FAILURE(smash());
  EXPECT_EQ(Key::distributeCnt(), 1);
  ASSERT_NO_FATAL_FAILURE(close_result());

  // While items are left nothing is counted.
  buff().barrels = BuffManager::CollectableItems();
  // The pool is full again, so this barrel leaves the count at 1.
  ASSERT_NO_FATAL_FAILURE(smash());
  EXPECT_EQ(Key::distributeCnt(), 1);
}

TEST_F(BarrelEvent, TheAdOfferFillsTheGaugeWhenTheRewardIsEarned) {
  TitleManager& t = title();
  // Without an ad controller the offer just closes.
  const engine::WeakRef<AdManager> live = AdManager::main;
  AdManager::main = nullptr;
  t.adsBarrel->set_active(true);
  t.OnBarrelMaxAds();
  EXPECT_FALSE(shown(t.adsBarrel));

  engine::Object* holder = engine::Object::create("AdManager");
  AdManager& ads = holder->add<AdManager>();
  AdManager::main = &ads;
  Key::SaveTaruGauge(12);
  t.adsBarrel->set_active(true);
  t.OnBarrelMaxAds();
  EXPECT_FALSE(shown(t.adsBarrel));
  ASSERT_TRUE(ads.houshu);
  EXPECT_EQ(Key::taru_gauge(), 12) << "nothing before the reward";
  EXPECT_EQ(Key::maxTime(), "");

  // The offer only leaves its reward in this callback; the test calls it in place of an ad watched
  // to the end. That fills the gauge and saves an end time three minutes ahead.
  ads.houshu();
  EXPECT_EQ(Key::taru_gauge(), t.taruGaugeMax());
  EXPECT_EQ(Key::maxTime(), utc_text(engine::utc_now() + std::chrono::minutes(3)));
  AdManager::main = live;
}

}  // namespace
}  // namespace bongaro::testing
