/*
 * Checks tweens that animate the scale, position and rotation of an object, among them shakes and
 * jumps. Each test sets up an object, makes its tweens and steps the engine, then reads the
 * transform back. World-space tweens are tried on a child of a moved or turned parent, where world
 * and local values differ.
 */
#include "engine/tween/transform_tweens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/random.h"
#include "tween_fixture.h"

namespace {

using engine::Ease;
using engine::Vec3;

class TransformTweens : public TweenTest {
 protected:
  engine::Object* obj = engine::Object::create("obj");
};

TEST_F(TransformTweens, ScaleMoveAndAxisTweensReachTheirEnds) {
  engine::Object* child = engine::Object::create("child", obj);
  obj->transform().local_position = {10, 0, 0};
  // The scale is changed after the tween was made but before any frame has run, and the tween must
  // still end at exactly 1.
  engine::tween_scale(obj, 1.0f, 0.25f);
  obj->transform().local_scale = {1.3f, 1.3f, 1.3f};
  engine::tween_scale_y(child, 0.5f, 0.25f).set_ease(Ease::linear);
  engine::tween_move(child, {10, 5, 0}, 0.25f);
  frames(1);
  // Half way from 1 to 0.5 on a linear ease; x stays at 1 because only the one axis is tweened.
  EXPECT_FLOAT_EQ(child->transform().local_scale.y, 0.75f);
  EXPECT_FLOAT_EQ(child->transform().local_scale.x, 1);
  frames(1);
  EXPECT_EQ(obj->transform().local_scale, Vec3::one());
  EXPECT_NEAR(child->transform().position().y, 5, 1e-5f);
  EXPECT_NEAR(child->transform().local_position.x, 0, 1e-5f);  // world x 10 is the parent's

  engine::tween_local_move_y(child, 0.451f, 0.25f);
  frames(2);
  EXPECT_FLOAT_EQ(child->transform().local_position.y, 0.451f);
}

TEST_F(TransformTweens, RotationTakesTheShortWayThroughZero) {
  obj->transform().set_local_euler_angles({0, 0, 10});
  // The short way from 10 to -10 is 20 degrees through 0, so half time must find 0; the long way
  // round would be at 180.
  engine::tween_local_rotate(obj, {0, 0, -10}, 1).set_ease(Ease::linear);
  frames(4);
  const engine::Quat q = obj->transform().local_rotation;
  // The angle is taken from the quaternion because it comes out signed around 0, while
  // euler_degrees reports -10 as 350 and could give a value near 360 here.
  EXPECT_NEAR(2 * std::atan2(q.z, q.w) * engine::kRad2Deg, 0, 1e-3f);
  frames(4);
  EXPECT_NEAR(engine::euler_degrees(obj->transform().local_rotation).z, 350, 1e-2f);

  // World rotation of a child under a turned parent.
  obj->transform().set_local_euler_angles({0, 90, 0});
  engine::Object* child = engine::Object::create("child", obj);
  engine::tween_rotate(child, {0, 170, 0}, 0.25f);
  frames(2);
  EXPECT_NEAR(engine::euler_degrees(child->transform().rotation()).y, 170, 1e-2f);
  // The parent is turned by 90, so a world angle of 170 leaves 80 for the child itself.
  EXPECT_NEAR(engine::euler_degrees(child->transform().local_rotation).y, 80, 1e-2f);
}

// Steps 0.02 s at a time, finer than the fixture's frames, and keeps the position after each step
// so that two runs can be compared whole.
std::vector<Vec3> record_shake(engine::Engine& e, engine::Object* o, int frames_to_run) {
  std::vector<Vec3> path;
  for (int i = 0; i < frames_to_run; ++i) {
    e.step(0.02f);
    path.push_back(o->transform().local_position);
  }
  return path;
}

TEST_F(TransformTweens, ShakeStaysWithinStrengthFadesAndReturnsHome) {
  const Vec3 home{1, 2, -10};
  obj->transform().local_position = home;
  engine::random().seed(42);
  engine::tween_shake_position(obj, 0.4f, 0.2f, 20, 90, true);
  // The shake lasts 20 steps of 0.02 s; the extra step makes sure it is over even if the sum falls
  // slightly short of 0.4.
  std::vector<Vec3> path = record_shake(engine_, obj, 21);
  float early = 0, late = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    Vec3 d = path[i] - home;
    // The strength limits each axis separately, so the length of the offset may exceed 0.2, up to
    // about 0.35.
    EXPECT_LE(std::fabs(d.x), 0.2f + 1e-5f);
    EXPECT_LE(std::fabs(d.y), 0.2f + 1e-5f);
    EXPECT_LE(std::fabs(d.z), 0.2f + 1e-5f);
    // Compares the largest offset in the first third of the path with that in the last third,
    // since single samples of a shake go up and down.
    if (i < 7) early = std::max(early, d.length());
    if (i >= 14) late = std::max(late, d.length());
  }
  EXPECT_GT(early, 0.05f);
  EXPECT_LT(late, early);  // fading out
  // Exact equality: no leftover offset may remain, or repeated shakes would make the object drift.
  EXPECT_EQ(path.back(), home);

  // Same seed, same shake.
  obj->transform().local_position = home;
  // The first shake drew from the shared generator, so it has to be seeded again for the paths to
  // match.
  engine::random().seed(42);
  engine::tween_shake_position(obj, 0.4f, 0.2f, 20, 90, true);
  EXPECT_EQ(record_shake(engine_, obj, 21), path);
}

TEST_F(TransformTweens, ShakeWithNoDepthStrengthStaysInThePlane) {
  engine::tween_shake_position(obj, 0.5f, Vec3{3, 3, 0}, 10, 45, false);
  float moved = 0;
  for (int i = 0; i < 25; ++i) {
    engine_.step(0.02f);
    EXPECT_EQ(obj->transform().local_position.z, 0);
    moved = std::max(moved, obj->transform().local_position.length());
  }
  // Without this, a shake that never moved the object would pass the depth check too.
  EXPECT_GT(moved, 1.0f);
}

TEST_F(TransformTweens, JumpHopsOnTopOfTheStraightMove) {
  // Two hops in 1 s take 0.5 s each, so the tops, at height 2, come at 0.25 and 0.75 s, while x
  // moves evenly and is at 4 * 0.25 = 1 at the first top.
  engine::tween_local_jump(obj, {4, 0, 0}, 2, 2, 1).set_ease(Ease::linear);
  frames(2);  // t = 0.25: top of the first hop
  EXPECT_FLOAT_EQ(obj->transform().local_position.x, 1);
  EXPECT_FLOAT_EQ(obj->transform().local_position.y, 2);
  frames(2);  // t = 0.5: down between hops
  EXPECT_NEAR(obj->transform().local_position.y, 0, 1e-6f);
  frames(4);
  EXPECT_EQ(obj->transform().local_position, (Vec3{4, 0, 0}));
}

TEST_F(TransformTweens, NullObjectGivesADeadHandle) {
  // With no object to animate nothing is registered with the manager, and the handle that comes
  // back can still be queried and killed.
  engine::Tween t = engine::tween_scale(nullptr, 1.0f, 1);
  EXPECT_FALSE(t.valid());
  EXPECT_FALSE(t.is_active());
  t.kill(true);  // harmless
  EXPECT_EQ(engine::tween_manager().active_count(), 0u);
}

}  // namespace
