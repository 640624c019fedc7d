/*
 * Follows the automatic performance that Play3 starts: an optional held pose, then three beats
 * that may score and play the sample sound. Each test starts it on an animator, lets simulated
 * time pass and reads the score, the animator and the routine handle play3. The routine can end by
 * finishing, by being replaced, through BongaroStop or a pad press, or because its animator was
 * destroyed.
 */
#include "src/performance/bongaro_support.h"

#include <gtest/gtest.h>

#include "engine/core/routine.h"
#include "src/assets/sound_clips.h"
#include "tests/src/performance/performance_fixture.h"

namespace performance_test {
namespace {

using bongaro::BongaroSupport;
using bongaro::Key;

class AutoPerformance : public PerformanceTest {
 protected:
  void SetUp() override {
    PerformanceTest::SetUp();
    create_pads();
    support = g.lead->get<BongaroSupport>();
    ASSERT_NE(support, nullptr);
  }
  // A troop member that can perform, as the troop's models do.
  BongaroSupport& troop_member(engine::world::Animator** animator) {
    // Adds one gorilla and returns its support component, with the animator handed back through
    // the pointer. The new member is the last in the list, and its manager link is set by hand.
    add_troop(1);
    engine::Object* member = bongaro::TitleManager::gorillas().back();
    *animator = bongaro::gorilla_animator(member);
    auto& s = member->add<BongaroSupport>();
    s.bongaroManager = bongaro;
    return s;
  }
  BongaroSupport* support = nullptr;
};

TEST_F(AutoPerformance, HoldsThePoseThenBeatsThreeTimesWithTheSample) {
  Key::SaveSoundID(5);
  support->Play3(&lead(), true, true, false);
  EXPECT_TRUE(lead().get_bool("isChestHit"));
  EXPECT_FLOAT_EQ(lead().speed(), 1);
  EXPECT_TRUE(support->play3.running());

  // The timeline from here: nothing by 1.1 s, the first beat by 1.2 s, the second by 1.4 s and the
  // third by 1.6 s.
  frames(1.1f);
  EXPECT_FLOAT_EQ(score(), 0) << "still holding the pose";
  EXPECT_TRUE(lead().get_bool("isChestHit"));
  EXPECT_FALSE(bongaro->sampleAudio->is_playing());

  frames(0.1f);
  EXPECT_FLOAT_EQ(score(), 1);
  EXPECT_FALSE(lead().get_bool("isChestHit"));
  EXPECT_EQ(lead().current_state_info(0).name, "ChestHit");
  EXPECT_TRUE(bongaro->sampleAudio->is_playing());
  EXPECT_EQ(bongaro->sampleAudio->clip(), bongaro::assets::instrument_clips()[5]);
  EXPECT_FLOAT_EQ(bongaro->sampleAudio->pitch(), 1);

  frames(0.2f);
  EXPECT_FLOAT_EQ(score(), 2);
  frames(0.2f);
  EXPECT_FLOAT_EQ(score(), 3);
  frames(1.0f);
  EXPECT_FLOAT_EQ(score(), 3);
  EXPECT_FALSE(support->play3.running());
}

TEST_F(AutoPerformance, WithoutPointsOrSoundItOnlyMoves) {
  support->Play3(&lead(), false, false, true);
  EXPECT_EQ(lead().current_state_info(0).name, "ChestHit") << "a skipped pose beats at once";
  frames(1.0f);
  EXPECT_FLOAT_EQ(score(), 0);
  EXPECT_FALSE(bongaro->sampleAudio->is_playing());
  EXPECT_FALSE(support->play3.running());
}

TEST_F(AutoPerformance, ANewPerformanceReplacesTheRunningOne) {
  support->Play3(&lead(), true, false, true);
  EXPECT_FLOAT_EQ(score(), 1);
  frames(0.1f);
  support->Play3(&lead(), true, false, false);
  // 0.1 + 1.1 s covers the times at which the first run's second and third beats were due, while
  // the new run is still holding its pose.
  frames(1.1f);
  EXPECT_FLOAT_EQ(score(), 1) << "the first performance's later beats are gone";
  frames(2.0f);
  // One beat from the first run and three from the second.
  EXPECT_FLOAT_EQ(score(), 4);
}

TEST_F(AutoPerformance, EndsWhenItsAnimatorIsGone) {
  engine::world::Animator* member = nullptr;
  troop_member(&member);
  // Empties the troop list so that the member, about to be destroyed, is reached through the
  // performance alone.
  bongaro::TitleManager::gorillas().clear();
  // The lead's performance, driving the member's animator.
  support->Play3(member, true, false, true);
  EXPECT_FLOAT_EQ(score(), 1);
  engine::destroy(member->object());
  frames(0.05f);
  frames(1.0f);
  EXPECT_FLOAT_EQ(score(), 1);
  EXPECT_FALSE(support->play3.running());

  // Gone while the pose is held: no beat at all.
  troop_member(&member);
  bongaro::TitleManager::gorillas().clear();
  support->Play3(member, true, false, false);
  frames(0.5f);
  engine::destroy(member->object());
  // 2 s in total, well beyond the first beat's due time of about 1.2 s, so the score staying at 1
  // means the held run ended without beating.
  frames(1.5f);
  EXPECT_FLOAT_EQ(score(), 1);
  EXPECT_FALSE(support->play3.running());
}

TEST_F(AutoPerformance, StopEndsIt) {
  support->Play3(&lead(), true, false, true);
  support->BongaroStop();
  EXPECT_FALSE(support->play3.running());
  frames(1.0f);
  EXPECT_FLOAT_EQ(score(), 1);
  support->BongaroStop();  // nothing running: harmless
}

TEST_F(AutoPerformance, APressStopsTheLeadsPerformanceButNotTheTroops) {
  engine::world::Animator* member = nullptr;
  BongaroSupport& member_support = troop_member(&member);
  // Both runs are started without points, which leaves the press as the sole source of score.
  support->Play3(&lead(), false, false, false);
  member_support.Play3(member, false, false, false);
  frames(0.5f);
  down(6);
  EXPECT_FALSE(lead().get_bool("isChestHit"));
  EXPECT_FALSE(support->play3.running());
  EXPECT_TRUE(member_support.play3.running());
  EXPECT_TRUE(member->get_bool("isChestHit"));
  EXPECT_FLOAT_EQ(score(), 2) << "the lead and the member beat for the press";
  up(6);
}

}  // namespace
}  // namespace performance_test
