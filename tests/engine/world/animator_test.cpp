#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/world/animator.h"
#include "engine/world/animator_player.h"

namespace engine::world {
namespace {

constexpr float kIdleLength = 2.0f;
constexpr float kChestHitLength = 1.6f;

// Angle of `joint` about x in the sampled pose, in degrees (0 when the joint is at rest).
float x_angle(const Pose& pose, std::string_view joint) {
  const JointPose* j = pose.find(joint);
  if (!j) return 0;
  return 2.0f * std::atan2(j->rotation.x, j->rotation.w) * kRad2Deg;
}

ClipPtr clip(std::string name, float length, bool loop, std::function<void(float, Pose&)> sample) {
  auto c = std::make_shared<AnimationClip>();
  c->name = std::move(name);
  c->length = length;
  c->loop = loop;
  c->sample = std::move(sample);
  return c;
}

// A gorilla-like rig: an idle whose body angle is 360 * t (so the phase reads straight off the pose),
// a one-shot chest hit, a held pose and a smash.
ControllerPtr make_controller() {
  auto c = std::make_shared<AnimatorController>();
  c->add_bool("isChestHit");
  c->add_bool("isAttacking");
  c->add_float("Offset");
  int layer = c->add_layer("Base");
  c->add_state(layer, "Idle", clip("Zodezer_Idle", kIdleLength, true, [](float t, Pose& p) {
                 p.set_euler("body", {t * 180.0f, 0, 0});
               }), 1.0f, "Offset");
  c->add_state(layer, "ChestHit", clip("Zodezer_ChestHit", kChestHitLength, false, [](float t, Pose& p) {
                 p.set_euler("armL", {-90.0f * t, 0, 0});
               }));
  c->add_state(layer, "ChestHold", clip("Zodezer_ChestHold", 1.0f, true, [](float, Pose& p) {
                 p.set_euler("armL", {-70, 0, 0});
               }));
  c->add_state(layer, "Attack", clip("Zodezer_Attack", 1.0f, false, [](float t, Pose& p) {
                 p.set_euler("armR", {-150.0f * (1 - t), 0, 0});
               }));
  EXPECT_TRUE(c->add_transition(layer, "", "ChestHold", {{"isChestHit", ConditionMode::is_true}}, -1, 0.1f));
  EXPECT_TRUE(c->add_transition(layer, "ChestHold", "Idle", {{"isChestHit", ConditionMode::is_false}}, -1, 0.1f));
  EXPECT_TRUE(c->add_transition(layer, "", "Attack", {{"isAttacking", ConditionMode::is_true}}, -1, 0.05f));
  EXPECT_TRUE(c->add_transition(layer, "ChestHit", "Idle", {}, 1.0f, 0.2f));
  EXPECT_TRUE(c->add_transition(layer, "Attack", "Idle", {}, 1.0f, 0.2f));
  return c;
}

TEST(AnimatorPlayer, PlayAtATimeThenAdvanceAtOnceFollowsSpeedAndClipLength) {
  struct Case {
    float start, speed, dt, expected;
  };
  const Case cases[] = {
      {0.32f, 2.0f, 0.32f, 0.32f + 0.32f * 2.0f / kChestHitLength},  // a chest beat
      {0.0f, 1.0f, 0.4f, 0.4f / kChestHitLength},
      {0.5f, 0.5f, 0.8f, 0.5f + 0.4f / kChestHitLength},
      {0.32f, 0.0f, 1.0f, 0.32f},  // a stopped animator stays put
  };
  for (const Case& k : cases) {
    AnimatorPlayer a(make_controller());
    ASSERT_TRUE(a.play("ChestHit", 0, k.start));
    a.set_speed(k.speed);
    a.update(k.dt);
    AnimatorStateInfo info = a.current_state_info(0);
    EXPECT_EQ(info.name, "ChestHit");
    EXPECT_NEAR(info.normalized_time, k.expected, 1e-5f);
    EXPECT_FLOAT_EQ(info.length, kChestHitLength);
    EXPECT_EQ(a.current_clip_name(0), "Zodezer_ChestHit");
    EXPECT_NEAR(x_angle(a.pose(), "armL"), -90.0f * k.expected, 1e-3f);
  }
}

TEST(AnimatorPlayer, OneShotReturnsToIdleWithACrossFadeWhenItEnds) {
  AnimatorPlayer a(make_controller());
  EXPECT_EQ(a.current_state_info().name, "Idle");  // the default state
  a.play("ChestHit", 0, 0.32f);
  a.set_speed(2);
  a.update(0.32f);
  a.update(0.05f);
  EXPECT_EQ(a.current_clip_name(0), "Zodezer_ChestHit");
  a.update(0.3f);  // 0.72 + 0.375 passes the end
  EXPECT_EQ(a.current_state_info().name, "Idle");
  EXPECT_TRUE(a.in_transition());
  AnimatorClipList clips = a.current_clips(0);
  ASSERT_EQ(clips.size(), 2);
  EXPECT_EQ(clips[0].name, "Zodezer_Idle");
  EXPECT_EQ(clips[1].name, "Zodezer_ChestHit");
  a.update(0.05f);  // fade 0.1 of 0.2 s at speed 2: half way
  EXPECT_NEAR(x_angle(a.pose(), "armL"), -45.0f, 0.5f);
  a.update(0.1f);
  EXPECT_FALSE(a.in_transition());
  EXPECT_EQ(a.current_clips(0).size(), 1);
  EXPECT_EQ(a.pose().find("armL"), nullptr);
}

TEST(AnimatorPlayer, BoolParametersChooseTheHeldPoseAndTheSmash) {
  AnimatorPlayer a(make_controller());
  a.set_bool("isChestHit", true);
  a.update(0.02f);
  EXPECT_EQ(a.current_state_info().name, "ChestHold");
  a.update(0.2f);  // past the fade
  EXPECT_NEAR(x_angle(a.pose(), "armL"), -70.0f, 1e-3f);
  a.update(0.2f);
  EXPECT_EQ(a.current_state_info().name, "ChestHold");  // held for as long as the bool stays true

  a.set_bool("isChestHit", false);
  a.update(0.02f);
  EXPECT_EQ(a.current_state_info().name, "Idle");

  a.set_bool("isAttacking", true);
  a.update(0.02f);
  EXPECT_EQ(a.current_state_info().name, "Attack");
  a.update(0.02f);
  EXPECT_EQ(a.current_state_info().name, "Attack");  // an any-state rule does not restart its own target
  a.set_bool("isAttacking", false);
  a.update(1.0f);
  EXPECT_EQ(a.current_state_info().name, "Idle");

  // A direct play wins over the held pose once the bool is cleared, as a beat does.
  a.set_bool("isChestHit", true);
  a.update(0.02f);
  a.set_bool("isChestHit", false);
  a.play("ChestHit", 0, 0.32f);
  a.update(0.01f);
  EXPECT_EQ(a.current_state_info().name, "ChestHit");
}

TEST(AnimatorPlayer, OffsetShiftsTheIdlePhase) {
  AnimatorPlayer plain(make_controller()), shifted(make_controller()), later(make_controller());
  shifted.set_float("Offset", 0.25f);
  plain.update(0.3f);
  shifted.update(0.3f);
  later.update(0.3f + 0.25f * kIdleLength);
  EXPECT_NEAR(x_angle(plain.pose(), "body"), 180.0f * 0.3f / kIdleLength, 1e-3f);
  EXPECT_NEAR(x_angle(shifted.pose(), "body"), x_angle(later.pose(), "body"), 1e-3f);
  EXPECT_GT(std::fabs(x_angle(shifted.pose(), "body") - x_angle(plain.pose(), "body")), 10.0f);
  EXPECT_FLOAT_EQ(shifted.get_float("Offset"), 0.25f);
  // The reported time is the state's own; only the sampling is shifted.
  EXPECT_NEAR(shifted.current_state_info().normalized_time, plain.current_state_info().normalized_time, 1e-6f);
}

TEST(AnimatorPlayer, UnknownStatesAndParametersChangeNothing) {
  AnimatorPlayer a(make_controller());
  a.play("ChestHit", 0, 0.5f);
  EXPECT_FALSE(a.play("Dance", 0, 0));
  EXPECT_FALSE(a.play("ChestHit", 3, 0));
  EXPECT_EQ(a.current_state_info().name, "ChestHit");
  EXPECT_FLOAT_EQ(a.current_state_info().normalized_time, 0.5f);
  a.set_bool("isDancing", true);
  a.set_bool("Offset", true);  // wrong type
  EXPECT_FALSE(a.get_bool("isDancing"));
  EXPECT_FLOAT_EQ(a.get_float("Offset"), 0.0f);
  EXPECT_TRUE(a.has_parameter("isChestHit"));
  EXPECT_FALSE(a.has_parameter("isDancing"));

  AnimatorController bad;
  bad.add_layer("Base");
  EXPECT_FALSE(bad.add_transition(0, "Nowhere", "Idle", {}));
}

struct Rig {
  Object* root;
  Object* body;
  Object* arm_left;
  Animator* animator;
};

Rig make_rig() {
  Object* root = Object::create("gorilla");
  Object* body = Object::create("body", root);
  Object* arm = Object::create("armL", body);  // nested joints are found too
  arm->transform().local_position = {-0.4f, 0.5f, 0};
  arm->transform().local_rotation = Quat::euler({0, 0, 10});
  auto& animator = root->add<Animator>(make_controller());
  return {root, body, arm, &animator};
}

TEST(Animator, PosesNamedJointsRelativeToTheirRestPlacement) {
  Engine engine;
  Rig rig = make_rig();
  const Quat rest = rig.arm_left->transform().local_rotation;
  rig.animator->play("ChestHit", 0, 0.32f);
  rig.animator->set_speed(2);
  rig.animator->advance(0.32f);
  const float t = 0.32f + 0.64f / kChestHitLength;
  Quat expected = rest * Quat::euler({-90.0f * t, 0, 0});
  Quat got = rig.arm_left->transform().local_rotation;
  EXPECT_NEAR(std::fabs(got.x * expected.x + got.y * expected.y + got.z * expected.z + got.w * expected.w), 1.0f, 1e-5f);
  EXPECT_EQ(rig.animator->joint("armL"), rig.arm_left);
  EXPECT_EQ(rig.arm_left->transform().local_position, (Vec3{-0.4f, 0.5f, 0}));

  // Back in idle the arm is no longer posed and returns to rest.
  rig.animator->advance(2.0f);
  rig.animator->advance(1.0f);
  got = rig.arm_left->transform().local_rotation;
  EXPECT_NEAR(std::fabs(got.x * rest.x + got.y * rest.y + got.z * rest.z + got.w * rest.w), 1.0f, 1e-5f);
}

TEST(Animator, CopyPosesItsOwnJoints) {
  Engine engine;
  Rig rig = make_rig();
  rig.animator->set_bool("isChestHit", true);
  rig.animator->advance(0.5f);
  rig.animator->advance(0.5f);
  const Quat original_pose = rig.arm_left->transform().local_rotation;

  Object* copy = instantiate(*rig.root);
  auto* copy_animator = copy->get<Animator>();
  ASSERT_NE(copy_animator, nullptr);
  copy_animator->set_bool("isChestHit", false);
  copy_animator->play("Attack", 0, 0);
  copy_animator->advance(0.1f);
  EXPECT_EQ(rig.arm_left->transform().local_rotation, original_pose);  // the original is untouched
  Object* copy_arm = copy->find("body/armL");
  ASSERT_NE(copy_arm, nullptr);
  EXPECT_EQ(copy_animator->joint("armL"), copy_arm);
  // Released by the copy's state, its arm returns to the shared rest placement, not to the original's pose.
  Quat rest = Quat::euler({0, 0, 10});
  Quat got = copy_arm->transform().local_rotation;
  EXPECT_NEAR(std::fabs(got.x * rest.x + got.y * rest.y + got.z * rest.z + got.w * rest.w), 1.0f, 1e-5f);
}

// A routine sets a bool after a timed wait and clears it after the next fixed step. The animator runs
// after the frame's routines, so the state machine still sees it.
TEST(Animator, SeesABoolARoutineHoldsForOneFixedStep) {
  Engine engine;
  Rig rig = make_rig();
  struct Driver : ComponentOf<Driver> {
    Animator* animator = nullptr;
    static Routine smash(Animator* a) {
      co_await wait_seconds(0.1f);
      a->set_speed(1.5f);
      a->set_bool("isAttacking", true);
      co_await next_fixed_step();
      a->set_bool("isAttacking", false);
    }
    void start() override { start_routine(smash(animator)); }
  };
  rig.root->add<Driver>().animator = rig.animator;
  bool attacked = false;
  for (int i = 0; i < 20; ++i) {
    engine.step(0.02f);  // one fixed step per frame
    attacked = attacked || rig.animator->current_state_info().name == "Attack";
  }
  EXPECT_TRUE(attacked);
  EXPECT_FALSE(rig.animator->get_bool("isAttacking"));
}

}  // namespace
}  // namespace engine::world
