#include <gtest/gtest.h>

#include <cmath>

#include "engine/world/animation_clip.h"

namespace engine::world {
namespace {

float x_angle(const JointPose& p) { return 2.0f * std::atan2(p.rotation.x, p.rotation.w) * kRad2Deg; }

TEST(KeyframeClip, EasesBetweenKeysHoldsTheEndsAndWrapsWhenLooping) {
  JointTrack track{"armL", {JointKey::euler(0.2f, {0, 0, 0}, {0, 0, 0}), JointKey::euler(0.6f, {-80, 0, 0}, {0, 0.1f, 0})}};
  struct Case {
    float t;
    bool loop;
    float angle;
    float lift;
  };
  const Case cases[] = {
      {0.0f, false, 0, 0},       // before the first key: held
      {0.2f, false, 0, 0},
      {0.4f, false, -40, 0.05f}, // smoothstep is symmetric about the middle
      {0.6f, false, -80, 0.1f},
      {0.9f, false, -80, 0.1f},  // after the last key: held
      {0.9f, true, -40, 0.05f},  // looping: half way from the last key back to the first (at 1.2)
      {0.0f, true, -20.625f, 0.0258f},  // 0.4 / 0.6 of the way back (smoothstep 0.7407)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    JointPose p = sample_track(track, c.t, c.loop, KeyInterpolation::smooth);
    EXPECT_NEAR(x_angle(p), c.angle, 0.6f);
    EXPECT_NEAR(p.offset.y, c.lift, 1e-3f);
  }
  ClipPtr clip = make_keyframe_clip("Zodezer_Test", 2.0f, false, {track});
  Pose pose;
  clip->sample(0.6f, pose);
  ASSERT_NE(pose.find("armL"), nullptr);
  EXPECT_NEAR(x_angle(*pose.find("armL")), -80, 1e-3f);
  EXPECT_EQ(clip->name, "Zodezer_Test");
}

TEST(RotationBetween, TurnsOneDirectionOntoAnother) {
  const Vec3 pairs[][2] = {{{0, -1, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 2, 3}}, {{0, -1, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 0, 0}}};
  for (const auto& p : pairs) {
    Quat q = rotation_between(p[0], p[1]);
    EXPECT_NEAR(distance(q.rotate(p[0].normalized()), p[1].normalized()), 0.0f, 1e-5f);
  }
}

}  // namespace
}  // namespace engine::world
