/*
 * Checks the two ways points reach the day's score and the label that shows them. AddPointEffect
 * credits at once and floats a copy of the label template, with a flag that decides whether the
 * barrel gauge grows too; GiftPoint shows the template itself and credits after a delay. Where
 * timing matters, the tests step the clock to just before and just after the moment at which
 * something changes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "src/game/title_manager.h"
#include "src/state/key.h"
#include "tests/src/game/festival_test_support.h"

namespace bongaro::testing {
namespace {

class Points : public ::testing::Test {
 protected:
  // A fatal failure here makes the framework skip the test body, so the tests can rely on running
  // play.
  void SetUp() override {
    ASSERT_TRUE(game.start());
    ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  }

  // The floating copies of the label template that are alive now.
  std::vector<engine::ui::Label*> floating() const {
    std::vector<engine::ui::Label*> out;
    engine::Object* tmpl = title().addPointText->object();
    // Copies are siblings of the template under its name. They come out in the order of the
    // parent's children, which puts the oldest first.
    for (engine::Object* o : tmpl->parent()->children())
      if (o != tmpl && o->name() == tmpl->name()) out.push_back(o->get<engine::ui::Label>());
    return out;
  }

  GameHarness game{"2023-01-01T10:00:00Z"};
};

TEST_F(Points, AddPointEffectCreditsAtOnceAndFloatsItsOwnLabel) {
  TitleManager& t = title();
  Key::SaveDailyScore(7);
  const float start_y = t.addPointText->object()->get<engine::ui::RectTransform>()->anchored_position.y;

  t.AddPointEffect(25, false);
  EXPECT_EQ(Key::dailyScore(), 32);
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), 32);
  auto labels = floating();
  ASSERT_EQ(labels.size(), 1u);
  // A copy is destroyed when its time is up; the weak reference can still be asked afterwards,
  // while labels[0] and rect must not be used any more.
  engine::WeakRef<engine::Object> first(labels[0]->object());
  auto* rect = labels[0]->object()->get<engine::ui::RectTransform>();
  EXPECT_EQ(labels[0]->text, "+25");
  EXPECT_EQ(labels[0]->color, engine::Color::white());
  EXPECT_TRUE(labels[0]->object()->active_self());
  EXPECT_FALSE(t.addPointText->object()->active_self()) << "the template stays hidden";
  EXPECT_EQ(t.addPointText->text, "+0") << "the template's text is not touched";

  // Half way: risen part of the way, fully opaque (the fade waits 0.65 s).
  game.run(0.6f);
  EXPECT_GT(rect->anchored_position.y, start_y);
  EXPECT_LT(rect->anchored_position.y, 40);
  EXPECT_FLOAT_EQ(labels[0]->color.a, 1);

  // A second credit floats independently of the first.
  t.AddPointEffect(3, false);
  ASSERT_EQ(floating().size(), 2u);
  EXPECT_EQ(floating()[1]->text, "+3");

  game.run(0.4f);
  EXPECT_GT(labels[0]->color.a, 0);
  EXPECT_LT(labels[0]->color.a, 1);
  game.run(0.32f);  // 1.32 s: at the top, almost clear
  EXPECT_FLOAT_EQ(rect->anchored_position.y, 40);
  EXPECT_LT(labels[0]->color.a, 0.1f);
  game.run(0.12f);  // past 1.4 s
  EXPECT_FALSE(first.get()) << "each copy is removed 1.4 s after its credit";
  // The second copy was credited at 0.6 s, so at 1.44 s it is 0.84 s old and still there.
  EXPECT_EQ(floating().size(), 1u);
  EXPECT_EQ(Key::dailyScore(), 35);
}

TEST_F(Points, BarrelGaugeIsFedOnlyWhenAsked) {
  TitleManager& t = title();
  Key::SaveTaruGauge(20);
  t.AddPointEffect(50, false);
  EXPECT_EQ(Key::taru_gauge(), 20);
  t.AddPointEffect(50, true);
  EXPECT_EQ(Key::taru_gauge(), 70);
  EXPECT_EQ(Key::dailyScore(), 100);

  // Zero shows a label and changes nothing.
  t.AddPointEffect(0, false);
  EXPECT_EQ(floating().back()->text, "+0");
  EXPECT_EQ(Key::dailyScore(), 100);
  EXPECT_EQ(Key::taru_gauge(), 70);

  // The gauge stops at its maximum.
  Key::SaveTaruGauge(t.taruGaugeMax() - 5);
  // 5 below the maximum plus 10: the gauge takes 5 and the rest is dropped.
  t.AddPointEffect(10, true);
  EXPECT_EQ(Key::taru_gauge(), t.taruGaugeMax());
}

TEST_F(Points, TheDayScoreIsAThirtyTwoBitFloatAccumulator) {
  TitleManager& t = title();
  Key::SaveDailyScore(16'777'215.0f);
  t.AddPointEffect(1, false);
  EXPECT_EQ(Key::dailyScore(), 16'777'216);
  // Floats are 2 apart from 2^24 = 16777216 on. 16777217 cannot be held and rounds back to the
  // even neighbour, while adding 2 lands on the next value, 16777218.
  t.AddPointEffect(1, false);
  EXPECT_EQ(Key::dailyScore(), 16'777'216) << "above 2^24 a single point no longer counts";
  t.AddPointEffect(2, false);
  EXPECT_EQ(Key::dailyScore(), 16'777'218);
}

TEST_F(Points, CreditsBeforeAnyFestivalAreLostButTheLabelAndGaugeStillWork) {
  TitleManager& t = title();
  // With festival 0 stored there is no day to credit, so the score stays 0 although the same call
  // feeds the gauge.
  Key::SaveToday(0);
  Key::SaveTaruGauge(0);
  t.AddPointEffect(5, true);
  EXPECT_EQ(Key::dailyScore(), 0);
  EXPECT_EQ(floating().size(), 1u);
  EXPECT_EQ(Key::taru_gauge(), 5);
}

TEST_F(Points, GiftPointShowsOnTheTemplateAndCreditsAfterAMoment) {
  TitleManager& t = title();
  Key::SaveDailyScore(10.5f);
  t.GiftPoint(100);
  EXPECT_TRUE(t.addPointText->object()->active_self());
  EXPECT_EQ(t.addPointText->text, "+100");
  EXPECT_EQ(t.addPointText->color, engine::Color::white());
  EXPECT_TRUE(floating().empty()) << "a gift shows the template itself";

  // 0.55 s and then 0.65 s after the gift, around the moment of the credit.
  game.run(0.55f);
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), 10.5f);
  game.run(0.1f);
  // Added to the whole-point score: the half point goes.
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), 110);
  EXPECT_EQ(Key::taru_gauge(), 0) << "gifts do not fill the barrel";
  game.run(0.3f);
  EXPECT_LT(t.addPointText->color.a, 1) << "fading";
  EXPECT_TRUE(t.addPointText->object()->active_self());
  game.run(0.3f);
  EXPECT_FALSE(t.addPointText->object()->active_self());
}

TEST_F(Points, ASecondGiftWhileTheFirstShowsSharesTheLabel) {
  TitleManager& t = title();
  t.GiftPoint(100);
  game.run(0.3f);
  t.GiftPoint(50);
  EXPECT_EQ(t.addPointText->text, "+50");
  // The second gift is 0.35 s old here, so its own delay is still running; each gift keeps its own
  // amount even though they share one label.
  game.run(0.35f);  // 0.65 s: the first is credited
  EXPECT_EQ(Key::dailyScore(), 100);
  game.run(0.3f);  // 0.95 s: the second too
  EXPECT_EQ(Key::dailyScore(), 150);
  // The first routine hides the shared label at 1.2 s, before the second one's fade (to 1.5 s) ends.
  game.run(0.3f);
  EXPECT_FALSE(t.addPointText->object()->active_self());
  // 1.65 s: the second routine has ended too, without bringing the label back or crediting again.
  game.run(0.4f);
  EXPECT_FALSE(t.addPointText->object()->active_self());
  EXPECT_EQ(Key::dailyScore(), 150);
}

}  // namespace
}  // namespace bongaro::testing
