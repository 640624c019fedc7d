#include "engine/ui/ui_tweens.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/tween/sequence.h"
#include "engine/tween/transform_tweens.h"
#include "engine/ui/fade_group.h"
#include "ui_fixture.h"

namespace {

using engine::Ease;
using engine::Vec2;
using engine::ui::RectTransform;

class UiTweens : public UiTest {};

TEST_F(UiTweens, FadesOfGroupsImagesAndLabels) {
  engine::Object* o = image("title", nullptr, {0, 0}, {100, 100});
  auto& group = o->add<engine::ui::FadeGroup>();
  group.alpha = 0;
  auto& label = o->add<engine::ui::Label>();
  engine::ui::tween_fade(&group, 1, 0.25f).set_ease(Ease::linear);
  // Float up and fade out after a delay, as a credit label does.
  engine::ui::tween_fade(&label, 0, 0.5f).set_delay(0.5f).set_ease(Ease::linear);
  engine::ui::tween_color(o->get<engine::ui::Image>(), engine::Color{1, 0, 0, 1}, 0.25f);
  frames(1);
  EXPECT_FLOAT_EQ(group.alpha, 0.5f);
  frames(1);
  EXPECT_FLOAT_EQ(group.alpha, 1);
  EXPECT_EQ(o->get<engine::ui::Image>()->color, (engine::Color{1, 0, 0, 1}));
  frames(4);
  EXPECT_FLOAT_EQ(label.color.a, 0.5f);
  frames(2);
  EXPECT_FLOAT_EQ(label.color.a, 0);

  // Killing by element stops only that element's tweens.
  engine::Tween a = engine::ui::tween_fade(&group, 0, 1);
  engine::Tween b = engine::ui::tween_fade(&label, 1, 1);
  EXPECT_EQ(engine::kill_tweens_of(&group), 1);
  EXPECT_FALSE(a.is_active());
  EXPECT_TRUE(b.is_active());
}

TEST_F(UiTweens, AnchoredMovesAndSize) {
  engine::Object* o = box("copy", nullptr, {0, 0}, {100, 40});
  auto& rt = *o->get<RectTransform>();
  engine::ui::tween_anchor_pos_y(&rt, 40, 1.25f);
  engine::ui::tween_size(&rt, {200, 80}, 0.25f).set_ease(Ease::linear);
  frames(1);
  EXPECT_EQ(rt.size_delta, (Vec2{150, 60}));
  frames(9);
  EXPECT_EQ(rt.anchored_position, (Vec2{0, 40}));
  EXPECT_EQ(rt.size_delta, (Vec2{200, 80}));
  engine::ui::tween_anchor_pos(&rt, {10, -20}, 0.25f);
  frames(2);
  EXPECT_EQ(rt.anchored_position, (Vec2{10, -20}));
}

TEST_F(UiTweens, JumpInPlaceHopsAndAlwaysLandsBack) {
  // A locked item's badge: put in place, then hop three times back to the same place.
  engine::Object* badge = box("Lock", nullptr, {0, 0}, {30, 30});
  auto& rt = *badge->get<RectTransform>();
  auto press = [&] {
    rt.anchored_position = {-14, -14};
    engine::ui::tween_anchor_jump(&rt, {-14, -14}, 20, 3, 0.6f).set_ease(Ease::linear);
  };
  press();
  float highest = -14;
  int landings = 0;
  for (int i = 0; i < 60; ++i) {
    engine_.step(0.01f);
    EXPECT_FLOAT_EQ(rt.anchored_position.x, -14);
    highest = std::max(highest, rt.anchored_position.y);
    if (std::fabs(rt.anchored_position.y + 14) < 1e-3f) ++landings;
  }
  EXPECT_NEAR(highest, 6, 0.1f);  // a hop's height above the place
  EXPECT_EQ(landings, 3);         // between the hops and at the end

  // Pressed again in the middle of the hops: it still comes to rest exactly in place.
  press();
  frames(2, 0.1f);
  press();
  frames(10, 0.1f);
  EXPECT_EQ(rt.anchored_position, (Vec2{-14, -14}));
}

TEST_F(UiTweens, ATweenOnARemovedElementDoesNothing) {
  engine::Object* o = box("o", nullptr, {0, 0}, {100, 40});
  auto* group = &o->add<engine::ui::FadeGroup>();
  engine::Tween t = engine::ui::tween_fade(group, 0, 1);
  engine::destroy(group);  // the component alone goes; the object stays
  frames(3);
  EXPECT_TRUE(o->get<engine::ui::FadeGroup>() == nullptr);
  t.kill(true);  // harmless: nothing to write to
  EXPECT_FALSE(engine::ui::tween_fade(static_cast<engine::ui::FadeGroup*>(nullptr), 1, 1).valid());
}

TEST_F(UiTweens, LoadingDotsSequenceLoopsForever) {
  // Three dots shrink and grow in turn, then a pause, forever.
  engine::Object* dots[3];
  for (int k = 0; k < 3; ++k) dots[k] = box("dot" + std::to_string(k), nullptr, {0, 0}, {10, 10});
  engine::Sequence s = engine::make_sequence();
  for (int k = 0; k < 3; ++k) {
    s.insert(0.25f * k, engine::tween_scale(dots[k], 0.5f, 0.25f).set_ease(Ease::linear));
    s.insert(0.25f * k + 0.5f, engine::tween_scale(dots[k], 1.0f, 0.25f).set_ease(Ease::linear));
  }
  s.append_interval(0.5f).set_loops(-1);
  EXPECT_FLOAT_EQ(s.duration(false), 1.75f);
  frames(2);  // 0.25
  EXPECT_FLOAT_EQ(dots[0]->transform().local_scale.x, 0.5f);
  EXPECT_FLOAT_EQ(dots[1]->transform().local_scale.x, 1);
  frames(14 + 2);  // 0.25 into the second pass
  EXPECT_FLOAT_EQ(dots[0]->transform().local_scale.x, 0.5f);
  EXPECT_FLOAT_EQ(dots[2]->transform().local_scale.x, 1);
}

}  // namespace
