/*
 * Drives sequences of tweens, intervals and callbacks through the engine frame by frame and checks
 * values, callback order and lifetime. Each test builds its timeline first and only then steps
 * frames, because a tween that has started can no longer be added. A frame lasts 0.125 s unless a
 * test steps the engine itself, so expected values follow from the frame count. Child tweens are
 * moved by their sequence, which also decides when they end.
 */
#include "engine/tween/sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/tween/transform_tweens.h"
#include "engine/tween/value_tween.h"
#include "tween_fixture.h"

namespace {

using engine::Ease;
using engine::LoopType;
using engine::Sequence;
using engine::Tween;

class SequenceTest : public TweenTest {
 protected:
  // Linear easing makes the value proportional to time, so half the duration is half the way. The
  // tween keeps a reference to v, which must outlive the frames stepped while the tween is live.
  // The optional target does not get animated; it only ties the tween to the life of an object.
  Tween to(float& v, float end, float seconds, engine::Object* target = nullptr) {
    return engine::tween_float(target, [&v] { return v; }, [&v](float x) { v = x; }, end, seconds)
        .set_ease(Ease::linear);
  }
};

TEST_F(SequenceTest, AppendInsertJoinIntervalsAndCallbacksKeepTheirPlaces) {
  float a = 0, b = 0, c = 0;
  std::vector<std::string> events;
  Sequence s = engine::make_sequence();
  // append places an item at the current end and moves the end, join starts alongside the item
  // appended last, and insert uses an absolute time. The end is 0.5 after the interval and 0.75
  // after a, so the appended callback sits at 0.75.
  s.append_interval(0.5f)
      .append(to(a, 1, 0.25f))                   // 0.5 .. 0.75
      .join(to(c, 1, 0.125f).set_delay(0.125f))  // joins a at 0.5, its delay moves it to 0.625
      .insert(0, to(b, 1, 0.5f))                 // 0 .. 0.5
      .append_callback([&] { events.push_back("end"); })
      .insert_callback(0.25f, [&] { events.push_back("quarter"); });
  s.on_complete([&] { events.push_back("complete"); });
  // Neither the joined nor the inserted tween lengthens the sequence: c runs from 0.625 to 0.75
  // and b ends at 0.5.
  EXPECT_FLOAT_EQ(s.duration(), 0.75f);

  frames(2);  // 0.25
  EXPECT_FLOAT_EQ(b, 0.5f);
  EXPECT_FLOAT_EQ(a, 0);
  // A callback fires in the frame that reaches its time exactly, here 0.25.
  EXPECT_EQ(events, std::vector<std::string>{"quarter"});
  frames(3);  // 0.625
  EXPECT_FLOAT_EQ(b, 1);
  EXPECT_FLOAT_EQ(a, 0.5f);
  EXPECT_FLOAT_EQ(c, 0);
  frames(1);  // 0.75: the end
  EXPECT_FLOAT_EQ(a, 1);
  EXPECT_FLOAT_EQ(c, 1);
  // The callback placed at the very end runs before the completion callback of the sequence.
  EXPECT_EQ(events, (std::vector<std::string>{"quarter", "end", "complete"}));
  EXPECT_FALSE(s.is_active());
}

TEST_F(SequenceTest, RestartLoopsRewindToTheFirstStartValues) {
  // Shrink then grow the same value, then a pause; forever. Each loop runs 1 -> 0.5 -> 1 again.
  float x = 1;
  int at_start = 0;
  Sequence s = engine::make_sequence();
  // x shrinks from 0 to 0.25 s, rests, grows from 0.5 to 0.75 s, and the interval fills the pass
  // up to 1 s, which is 8 frames.
  s.insert(0, to(x, 0.5f, 0.25f)).insert(0.5f, to(x, 1, 0.25f)).append_interval(0.25f);
  s.insert_callback(0, [&] { ++at_start; });
  s.set_loops(-1);
  frames(1);
  EXPECT_FLOAT_EQ(x, 0.75f);
  frames(7);  // end of the first loop
  EXPECT_FLOAT_EQ(x, 1);
  frames(1);  // 0.125 into the second loop: shrinking again from 1
  EXPECT_FLOAT_EQ(x, 0.75f);
  frames(12);  // 2.625 s: third loop, growing back
  EXPECT_FLOAT_EQ(x, 0.75f);
  // A callback at time 0 fires once for each pass begun, and after 2.625 s of 1 s passes the third
  // is under way.
  EXPECT_EQ(at_start, 3);
  EXPECT_EQ(s.completed_loops(), 2);
  EXPECT_TRUE(s.is_playing());
}

TEST_F(SequenceTest, YoyoLoopsPlayTheTimelineBackwards) {
  float x = 0;
  Sequence s = engine::make_sequence();
  // Two passes of 0.5 s take 8 frames, and the second one runs from 1 back to 0, so the sequence
  // ends on the start value.
  s.append(to(x, 1, 0.5f)).set_loops(2, LoopType::yoyo);
  frames(6);  // 0.75: back half way
  EXPECT_FLOAT_EQ(x, 0.5f);
  frames(2);
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FALSE(s.is_active());
}

TEST_F(SequenceTest, AWobbleLikeTheBarrelButtonsLoopsAndStopsWhereItIs) {
  engine::Object* icon = engine::Object::create("icon");
  Sequence s = engine::make_sequence(icon);
  // The part up to the first rotation lasts 0.5 + 0.2 + 0.2 + 0.2 + 0.5 = 1.6 s and the rotations
  // 0.2 + 3 * 0.4 + 0.2 = 1.6 s, giving a pass of 3.2 s.
  s.append_interval(0.5f)
      .append(engine::tween_scale_y(icon, 1.2f, 0.1f).set_ease(Ease::out_cubic))
      .append(engine::tween_scale_y(icon, 1.0f, 0.1f).set_ease(Ease::in_cubic))
      .append_interval(0.2f)
      .append(engine::tween_scale_y(icon, 1.2f, 0.1f).set_ease(Ease::out_cubic))
      .append(engine::tween_scale_y(icon, 1.0f, 0.1f).set_ease(Ease::in_cubic))
      .append_interval(0.5f)
      .append(engine::tween_local_rotate(icon, {0, 0, 10}, 0.2f))
      .append(engine::tween_local_rotate(icon, {0, 0, -10}, 0.4f).set_ease(Ease::in_out_sine))
      .append(engine::tween_local_rotate(icon, {0, 0, 10}, 0.4f).set_ease(Ease::in_out_sine))
      .append(engine::tween_local_rotate(icon, {0, 0, -10}, 0.4f).set_ease(Ease::in_out_sine))
      .append(engine::tween_local_rotate(icon, {0, 0, 0}, 0.2f).set_ease(Ease::in_sine));
  s.set_loops(-1);
  // With false the duration is that of a single pass; counting loops, an endless sequence reports
  // -1.
  EXPECT_NEAR(s.duration(false), 3.2f, 1e-5f);
  EXPECT_EQ(s.duration(), -1);

  // Steps of 0.1 s do not add up exactly in floating point, so the checks below allow a tolerance.
  for (int i = 0; i < 6; ++i) engine_.step(0.1f);  // 0.6: top of the first stretch
  EXPECT_NEAR(icon->transform().local_scale.y, 1.2f, 1e-4f);
  for (int i = 0; i < 26; ++i) engine_.step(0.1f);  // 3.2: a pass is over, everything back at rest
  EXPECT_NEAR(icon->transform().local_scale.y, 1.0f, 1e-4f);
  EXPECT_NEAR(icon->transform().local_rotation.z, 0, 1e-4f);
  EXPECT_TRUE(s.is_playing());
  for (int i = 0; i < 18; ++i) engine_.step(0.1f);  // 1.8 into the second pass: turned to +10
  engine::Vec3 euler = engine::euler_degrees(icon->transform().local_rotation);
  EXPECT_NEAR(euler.z, 10, 1e-2f);

  s.kill();  // stop without completing: stays where it is
  EXPECT_FALSE(s.is_playing());
  // Left running, these five frames would have swung the icon to -10 and on its way back, so an
  // unchanged 10 shows the kill took hold.
  for (int i = 0; i < 5; ++i) engine_.step(0.1f);
  EXPECT_NEAR(engine::euler_degrees(icon->transform().local_rotation).z, 10, 1e-2f);
}

TEST_F(SequenceTest, ASequenceInsideASequenceFollowsItsParentsTimeline) {
  float a = 0, b = 0;
  Sequence inner = engine::make_sequence();
  inner.append(to(a, 1, 0.25f)).append(to(b, 1, 0.25f));
  Sequence outer = engine::make_sequence();
  // The inner sequence is 0.5 s long and starts at 0.25, so one outer pass is 0.75 s and two are
  // 1.5 s.
  outer.insert(0.25f, inner).set_loops(2);
  EXPECT_FLOAT_EQ(outer.duration(), 1.5f);
  frames(3);  // 0.375
  // Only 0.125 s into the inner sequence. Had it also run by itself from the first frame, a would
  // already be 1.
  EXPECT_FLOAT_EQ(a, 0.5f);
  frames(2);  // 0.625
  EXPECT_FLOAT_EQ(a, 1);
  EXPECT_FLOAT_EQ(b, 0.5f);
  frames(2);  // 0.125 into the second pass: everything rewound
  // The second pass has not reached 0.25 yet, so the inner tweens must be back at their start
  // values rather than keep those of the first pass.
  EXPECT_FLOAT_EQ(a, 0);
  EXPECT_FLOAT_EQ(b, 0);
  frames(5);  // the end
  EXPECT_FLOAT_EQ(a, 1);
  EXPECT_FLOAT_EQ(b, 1);
  EXPECT_FALSE(outer.is_active());
  EXPECT_FALSE(inner.is_active());
}

TEST_F(SequenceTest, KillWithCompleteRunsTheRestToTheEnd) {
  float a = 0, b = 0;
  int child_completes = 0;
  Sequence s = engine::make_sequence();
  s.append(to(a, 1, 1).on_complete([&] { ++child_completes; })).append(to(b, 2, 1));
  frames(2);
  // At 0.25 s the first tween is a quarter done and the second has not begun. Completing still
  // takes both to their ends and runs the completion callback of the child once.
  s.kill(true);
  EXPECT_FLOAT_EQ(a, 1);
  EXPECT_FLOAT_EQ(b, 2);
  EXPECT_EQ(child_completes, 1);
}

TEST_F(SequenceTest, AChildWhoseTargetIsDestroyedDropsOutTheRestGoesOn) {
  engine::Object* gone = engine::Object::create("gone");
  float a = 0, b = 0;
  Sequence s = engine::make_sequence();
  Tween first = to(a, 1, 0.5f, gone);
  s.append(first).join(to(b, 1, 0.5f));
  frames(1);
  // Destruction takes effect at the end of the next frame, so the tween gets one more step, from
  // 0.25 to 0.5.
  engine::destroy(gone);
  frames(3);
  EXPECT_FLOAT_EQ(a, 0.5f);  // moved in the frame the object was destroyed at the end of, then stopped
  EXPECT_FLOAT_EQ(b, 1);
  EXPECT_FALSE(first.is_active());
}

TEST_F(SequenceTest, SequenceBoundToATargetDiesWithIt) {
  engine::Object* owner = engine::Object::create("owner");
  float a = 0;
  Sequence s = engine::make_sequence(owner);
  s.append(to(a, 1, 1));
  frames(1);
  engine::destroy(owner);
  frames(2);
  EXPECT_FALSE(s.is_active());
  // One frame before the destroy and one during it move a to 0.25; the second frame after the
  // destroy adds nothing.
  EXPECT_FLOAT_EQ(a, 0.25f);
}

TEST_F(SequenceTest, RefusesTweensItCannotOwn) {
  float a = 0;
  // Refused items are reported in the log and leave the sequence as it was, so the test reads both
  // the log and the durations.
  engine::log::Capture log;
  Tween running = to(a, 1, 1);
  frames(1);  // started: may no longer join a sequence
  Sequence s = engine::make_sequence();
  s.append(running);
  EXPECT_TRUE(log.contains("sequence: only a live tween"));
  EXPECT_FLOAT_EQ(s.duration(), 0);

  Tween fresh = to(a, 1, 1);
  // Accepted because no frame has run since it was made. From here on s owns it, and other must
  // refuse it.
  s.append(fresh);
  Sequence other = engine::make_sequence();
  other.append(fresh);  // already in s
  EXPECT_FLOAT_EQ(other.duration(), 0);
  EXPECT_FLOAT_EQ(s.duration(), 1);
  s.append(s);
  EXPECT_TRUE(log.contains("cannot contain itself"));
}

}  // namespace
