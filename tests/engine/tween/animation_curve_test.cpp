/*
 * Pins down how a curve is evaluated between, on and outside its keys, and how its key list is
 * kept. A key is written as time, value, incoming tangent, outgoing tangent, and the segment
 * between two keys uses the outgoing tangent of the left one and the incoming tangent of the right
 * one.
 */
#include "engine/tween/animation_curve.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using engine::AnimationCurve;
using engine::Keyframe;

TEST(AnimationCurve, HermiteSegmentsUseTangentsScaledBySegmentLength) {
  // Segment 1: (0,0) out 0 -> (2,1) in 1. Segment 2: (2,1) out -1 -> (4,0) in 0.
  AnimationCurve c{{0, 0, 0, 0}, {2, 1, 1, -1}, {4, 0, 0, 0}};
  // s = 0.5 on [0, 2]: h00=0.5 h10=0.125 h01=0.5 h11=-0.125, length 2:
  // 0.5*0 + 0.125*2*0 + 0.5*1 + (-0.125)*2*1 = 0.25
  EXPECT_NEAR(c.evaluate(1), 0.25f, 1e-6f);
  // s = 0.25 on [0, 2]: h01 = 0.15625, h11 = -0.046875 -> 0.15625 - 0.09375 = 0.0625
  EXPECT_NEAR(c.evaluate(0.5f), 0.0625f, 1e-6f);
  // s = 0.5 on [2, 4]: 0.5*1 + 0.125*2*(-1) + 0 + 0 = 0.25
  EXPECT_NEAR(c.evaluate(3), 0.25f, 1e-6f);
  // Keys themselves.
  EXPECT_FLOAT_EQ(c.evaluate(2), 1);
  EXPECT_FLOAT_EQ(c.evaluate(4), 0);
}

TEST(AnimationCurve, HoldsTheEndValuesOutsideItsKeys) {
  // The steep tangents make extrapolation show: carried on at slope 5, the curve would be at 11.9
  // by time 3 instead of 0.9.
  AnimationCurve c{{0.2f, 0.3f, 5, 5}, {0.8f, 0.9f, 5, 5}};
  EXPECT_FLOAT_EQ(c.evaluate(-10), 0.3f);
  EXPECT_FLOAT_EQ(c.evaluate(0.2f), 0.3f);
  EXPECT_FLOAT_EQ(c.evaluate(0.8f), 0.9f);
  EXPECT_FLOAT_EQ(c.evaluate(3), 0.9f);
}

TEST(AnimationCurve, LinearAndFlatHelpersAndDegenerateCurves) {
  AnimationCurve line = AnimationCurve::linear(0, 0, 1, 1);
  for (float t : {0.1f, 0.37f, 0.5f, 0.9f}) EXPECT_NEAR(line.evaluate(t), t, 1e-6f);
  // Flat tangents: smoothstep 3s^2 - 2s^3.
  AnimationCurve s = AnimationCurve::ease_in_out(0, 0, 1, 1);
  // 3 * 0.0625 - 2 * 0.015625 = 0.15625, below the 0.25 a straight line would give.
  EXPECT_NEAR(s.evaluate(0.25f), 0.15625f, 1e-6f);
  EXPECT_NEAR(s.evaluate(0.5f), 0.5f, 1e-6f);

  // A curve without keys evaluates to 0, and so does a NaN time on the line below.
  EXPECT_FLOAT_EQ(AnimationCurve().evaluate(0.5f), 0);
  EXPECT_FLOAT_EQ(AnimationCurve::constant(0.7f).evaluate(100), 0.7f);
  EXPECT_FLOAT_EQ(line.evaluate(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(AnimationCurve, InfiniteTangentMakesAStep) {
  const float inf = std::numeric_limits<float>::infinity();
  // With infinite tangents the Hermite sum would not be finite, so the left value is held until
  // the time of the right key is reached.
  AnimationCurve c{{0, 1, 0, inf}, {1, 5, inf, 0}};
  EXPECT_FLOAT_EQ(c.evaluate(0.99f), 1);
  EXPECT_FLOAT_EQ(c.evaluate(1), 5);
}

TEST(AnimationCurve, KeysStayOrderedAndAKeyAtTheSameTimeReplaces) {
  // The keys are given out of order on purpose; they must come out sorted by time.
  AnimationCurve c{{1, 10, 0, 0}, {0, 0, 0, 0}};
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c.keys()[0].time, 0);
  EXPECT_EQ(c.add_key({0.5f, 3, 0, 0}), 1u);
  // The same time again gives the same index and overwrites the value, so the size goes from 2 to
  // 3 over both calls.
  EXPECT_EQ(c.add_key({0.5f, 4, 0, 0}), 1u);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_FLOAT_EQ(c.evaluate(0.5f), 4);
}

}  // namespace
