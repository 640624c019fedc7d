#include "engine/tween/tween.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/tween/transform_tweens.h"
#include "engine/tween/value_tween.h"
#include "tween_fixture.h"

namespace {

using engine::Ease;
using engine::LoopType;
using engine::Tween;

class FloatTween : public TweenTest {
 protected:
  Tween make(float end, float seconds, engine::Object* target = nullptr) {
    return engine::tween_float(target, [this] { return value; }, [this](float v) { value = v; }, end, seconds)
        .set_ease(Ease::linear);
  }
  float value = 0;
};

TEST_F(FloatTween, StartsInTheFrameAfterItWasMadeAndEndsOnTime) {
  Tween t = make(10, 1);
  EXPECT_TRUE(t.is_active());
  EXPECT_TRUE(t.is_playing());
  frames(1);  // made before this frame: moves by one frame
  EXPECT_FLOAT_EQ(value, 1.25f);
  frames(6);
  EXPECT_FLOAT_EQ(value, 8.75f);
  EXPECT_TRUE(t.is_active());
  frames(1);
  EXPECT_FLOAT_EQ(value, 10);
  EXPECT_FALSE(t.is_active());
  EXPECT_FALSE(t.is_playing());
  EXPECT_TRUE(t.is_complete());
}

TEST_F(FloatTween, ATweenMadeDuringAFrameWaitsForTheNextFrame) {
  // Made from inside a frame (an on_update of another tween, which runs in the tween pass): it
  // must not move in that same pass.
  Tween made;
  bool once = false;
  engine::tween_float_from_to(nullptr, 0, 1, 10, [&](float) {
    if (once) return;
    once = true;
    made = make(1, 1);
  });
  frames(1);
  ASSERT_TRUE(made.valid());
  EXPECT_FLOAT_EQ(value, 0);
  EXPECT_FALSE(made.has_started());
  frames(1);
  EXPECT_FLOAT_EQ(value, 0.125f);
}

TEST_F(FloatTween, DefaultEaseIsOutQuad) {
  engine::tween_float(nullptr, [this] { return value; }, [this](float v) { value = v; }, 1, 1);
  frames(4);  // t = 0.5
  EXPECT_FLOAT_EQ(value, 0.75f);
}

TEST_F(FloatTween, DelayHoldsTheStartAndStartValuesAreTakenAfterIt) {
  Tween t = make(10, 0.5f).set_delay(0.5f);
  int started = 0;
  t.on_start([&] { ++started; });
  frames(3);
  EXPECT_FLOAT_EQ(value, 0);
  EXPECT_EQ(started, 0);
  EXPECT_TRUE(t.is_playing());
  value = 2;  // changed during the delay: the tween starts from here
  frames(1);  // t = 0.5: the delay is over
  EXPECT_EQ(started, 1);
  frames(2);  // 0.25 into the tween
  EXPECT_FLOAT_EQ(value, 6);
  frames(2);
  EXPECT_FLOAT_EQ(value, 10);
  EXPECT_FALSE(t.is_active());
}

struct LoopCase {
  LoopType type;
  int loops;
  int frames;  // of 0.125 s, tween of 0.5 s from 0 to 4
  float value;
  int step_completes;
  bool done;
};

TEST_F(FloatTween, LoopsRestartYoyoAndIncremental) {
  const LoopCase cases[] = {
      {LoopType::restart, 3, 5, 1, 1, false},      // second loop, 0.125 in
      {LoopType::restart, 3, 12, 4, 3, true},      // ends on the end value
      {LoopType::yoyo, 2, 5, 3, 1, false},         // on the way back
      {LoopType::yoyo, 2, 8, 0, 2, true},          // an even count of yoyo loops ends at the start
      {LoopType::yoyo, 3, 12, 4, 3, true},
      {LoopType::incremental, 3, 6, 6, 1, false},  // second loop adds on top of the first
      {LoopType::incremental, 3, 12, 12, 3, true},
      {LoopType::restart, -1, 41, 1, 10, false},   // forever
  };
  for (const LoopCase& c : cases) {
    value = 0;
    int steps = 0, completes = 0;
    Tween t = make(4, 0.5f).set_loops(c.loops, c.type);
    t.on_step_complete([&] { ++steps; }).on_complete([&] { ++completes; });
    frames(c.frames);
    SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.type) << " loops " << c.loops << " frames "
                                    << c.frames);
    EXPECT_FLOAT_EQ(value, c.value);
    EXPECT_EQ(steps, c.step_completes);
    EXPECT_EQ(completes, c.done ? 1 : 0);
    EXPECT_EQ(t.is_active(), !c.done);
    t.kill();
  }
}

TEST_F(FloatTween, KillWithoutCompletingLeavesTheValueAndSkipsCompletion) {
  int completes = 0, kills = 0;
  Tween t = make(8, 1).on_complete([&] { ++completes; }).on_kill([&] { ++kills; });
  frames(2);
  t.kill();
  EXPECT_FLOAT_EQ(value, 2);
  EXPECT_FALSE(t.is_active());
  frames(10);
  EXPECT_FLOAT_EQ(value, 2);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(kills, 1);
  t.kill(true);  // a dead tween stays dead
  EXPECT_EQ(completes, 0);
  EXPECT_FLOAT_EQ(value, 2);
}

TEST_F(FloatTween, KillWithCompleteJumpsToTheEndAndRunsCompletion) {
  int completes = 0, kills = 0;
  Tween t = make(8, 1).set_loops(3, LoopType::yoyo).on_complete([&] { ++completes; }).on_kill([&] { ++kills; });
  frames(2);
  t.kill(true);
  EXPECT_FLOAT_EQ(value, 8);  // three yoyo loops end at the end value
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(kills, 1);

  // Not started yet, and forever: it ends at the end of its current loop.
  value = 0;
  completes = 0;
  Tween forever = make(8, 1).set_loops(-1).on_complete([&] { ++completes; });
  forever.kill(true);
  EXPECT_FLOAT_EQ(value, 8);
  EXPECT_EQ(completes, 1);
  EXPECT_FALSE(forever.is_active());
}

TEST_F(FloatTween, KillFromItsOwnCallbackIsSafe) {
  int updates = 0;
  Tween t = make(8, 1);
  t.on_update([&] {
    ++updates;
    t.kill(true);
  });
  frames(3);
  EXPECT_FALSE(t.is_active());
  EXPECT_FLOAT_EQ(value, 8);
  EXPECT_GE(updates, 1);
}

TEST_F(FloatTween, DiesWithItsTargetWithoutCompleting) {
  engine::Object* obj = engine::Object::create("target");
  int completes = 0, kills = 0;
  Tween t = make(8, 1, obj).on_complete([&] { ++completes; }).on_kill([&] { ++kills; });
  frames(2);
  engine::destroy(obj);
  frames(1);  // the object goes at the end of this frame (the tween still moved in it)
  EXPECT_FLOAT_EQ(value, 3);
  frames(1);
  EXPECT_FALSE(t.is_active());
  EXPECT_EQ(t.target(), nullptr);
  EXPECT_FLOAT_EQ(value, 3);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(engine::tween_manager().active_count(), 0u);
}

TEST_F(FloatTween, KillByTargetAndByAnimatedThing) {
  engine::Object* a = engine::Object::create("a");
  engine::Object* b = engine::Object::create("b");
  Tween ta = engine::tween_scale(a, 2.0f, 1);
  Tween tb_scale = engine::tween_scale(b, 2.0f, 1);
  Tween tb_value = make(1, 1, b);
  EXPECT_TRUE(engine::is_tweening(a));
  EXPECT_EQ(engine::kill_tweens_of(&b->transform()), 1);
  EXPECT_FALSE(tb_scale.is_active());
  EXPECT_TRUE(tb_value.is_active());
  EXPECT_EQ(engine::kill_tweens(b), 1);
  EXPECT_FALSE(tb_value.is_active());
  EXPECT_TRUE(ta.is_active());
  EXPECT_EQ(engine::tween_manager().tweens_of(a).size(), 1u);

  // A getter/setter tween tagged with what it animates (a volume, say) stops the same way.
  Tween fade = make(0, 1).set_key(&value);
  EXPECT_EQ(engine::kill_tweens_of(&value), 1);
  EXPECT_FALSE(fade.is_active());
}

TEST_F(FloatTween, InstallingAgainKeepsASingleTweenPass) {
  engine::install_tweens(engine_);
  make(10, 1);
  frames(1);
  EXPECT_FLOAT_EQ(value, 1.25f);
}

TEST_F(FloatTween, FromRelativeAndPause) {
  value = 5;
  Tween f = make(1, 0.5f).from();
  EXPECT_FLOAT_EQ(value, 1);  // the given value at once
  frames(4);
  EXPECT_FLOAT_EQ(value, 5);

  value = 5;
  Tween r = make(3, 0.5f).set_relative();
  frames(2);
  EXPECT_FLOAT_EQ(value, 6.5f);
  r.pause();
  EXPECT_TRUE(r.is_active());
  EXPECT_FALSE(r.is_playing());
  frames(4);
  EXPECT_FLOAT_EQ(value, 6.5f);
  r.play();
  frames(2);
  EXPECT_FLOAT_EQ(value, 8);
}

TEST_F(FloatTween, ZeroDurationEndsInItsFirstFrame) {
  int completes = 0;
  make(3, 0).on_complete([&] { ++completes; });
  frames(1);
  EXPECT_FLOAT_EQ(value, 3);
  EXPECT_EQ(completes, 1);
}

TEST_F(FloatTween, CompletionCallbackMayStartTheNextTween) {
  // Fade up, then down after a delay: the second starts from where the first ended.
  std::vector<float> seen;
  make(1, 0.25f).on_complete([&] { make(0, 0.25f).set_delay(0.125f); });
  for (int i = 0; i < 7; ++i) {
    frames(1);
    seen.push_back(value);
  }
  EXPECT_EQ(seen, (std::vector<float>{0.5f, 1, 1, 0.5f, 0, 0, 0}));
}

TEST_F(FloatTween, UnevenFramesStillLandOnTheEnd) {
  int completes = 0;
  make(1, 1).on_complete([&] { ++completes; });
  for (int i = 0; i < 10; ++i) engine_.step(0.1f);  // ten 0.1 s frames sum to just under 1 in floating point
  EXPECT_FLOAT_EQ(value, 1);
  EXPECT_EQ(completes, 1);
}

TEST_F(FloatTween, CustomEaseFromACurve) {
  engine::AnimationCurve half{{0, 0, 0, 0}, {1, 0.5f, 0, 0}};
  engine::tween_float(nullptr, [this] { return value; }, [this](float v) { value = v; }, 10, 1).set_ease(half);
  frames(8);
  EXPECT_FLOAT_EQ(value, 5);
}

}  // namespace
