/*
 * Checks how frame times turn into fixed steps, what the clock reads inside and outside a step,
 * and how UTC can be simulated. A component counts its fixed updates and notes the time it sees in
 * each, while the tests feed chosen frame lengths to engine.step. Time left over from one frame is
 * carried into the next, so the step count can differ between equal frames. Each test makes its
 * own Engine, which brings time settings and the UTC clock back to their defaults.
 */
#include <gtest/gtest.h>

#include "case_name.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"

namespace engine {
namespace {

class CountsFixedSteps : public ComponentOf<CountsFixedSteps> {
 public:
  int steps = 0;
  std::vector<float> seen_time, seen_delta;
  void fixed_update() override {
    ++steps;
    // Read during the step, because the same calls give the frame's values once the step is over.
    seen_time.push_back(time().time());
    seen_delta.push_back(time().delta_time());
  }
};

struct AccumulatorCase {
  const char* name;
  float step;
  std::vector<float> frames;
  std::vector<int> steps_per_frame;
};

// In the first case 0.05 s gives 2 steps and leaves 0.01 s; the next frame then has 0.06 s and
// gives 3. In the clamped case 1 s is cut to 0.333 s, which holds 16 whole steps of 0.02 s.
const AccumulatorCase kAccumulatorCases[] = {
    {"dt 0.05 step 0.02", 0.02f, {0.05f, 0.05f, 0.05f, 0.05f}, {2, 3, 2, 3}},
    {"frames shorter than a step", 0.02f, {0.01f, 0.01f, 0.01f, 0.01f}, {0, 1, 0, 1}},
    {"sixtieth frames", 1.0f / 60, {1.0f / 60, 1.0f / 60, 1.0f / 60}, {1, 1, 1}},
    {"long frame clamped to a third of a second", 0.02f, {1.0f}, {16}},
    {"negative and non-finite frames count as zero", 0.02f,
     {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.02f},
     {0, 0, 0, 1}},
};

class FixedStepAccumulator : public ::testing::TestWithParam<AccumulatorCase> {};

TEST_P(FixedStepAccumulator, RunsTheRightNumberOfStepsPerFrame) {
  Engine engine;
  time().set_fixed_delta_time(GetParam().step);
  auto& counter = Object::create("clock")->add<CountsFixedSteps>();
  std::vector<int> got;
  for (float dt : GetParam().frames) {
    // Reset before each frame so the count is per frame; the leftover time stays in the engine.
    counter.steps = 0;
    engine.step(dt);
    got.push_back(counter.steps);
  }
  EXPECT_EQ(got, GetParam().steps_per_frame);
}

INSTANTIATE_TEST_SUITE_P(Cases, FixedStepAccumulator, ::testing::ValuesIn(kAccumulatorCases), testing::CaseName());

TEST(Time, InsideAFixedStepTimeIsTheStepsOwn) {
  Engine engine;
  auto& counter = Object::create("clock")->add<CountsFixedSteps>();
  engine.step(0.05f);
  ASSERT_EQ(counter.seen_time.size(), 2u);
  // The two steps see 0.02 and 0.04 s with a delta of 0.02, although the frame itself ends at 0.05
  // with a delta of 0.05.
  EXPECT_FLOAT_EQ(counter.seen_time[0], 0.02f);
  EXPECT_FLOAT_EQ(counter.seen_time[1], 0.04f);
  EXPECT_FLOAT_EQ(counter.seen_delta[0], 0.02f);
  EXPECT_FLOAT_EQ(time().time(), 0.05f);
  EXPECT_FLOAT_EQ(time().delta_time(), 0.05f);
  EXPECT_FALSE(time().in_fixed_step());
  EXPECT_EQ(time().frame_count(), 1);
  EXPECT_EQ(time().fixed_step_count(), 2);
}

TEST(Time, BadSettingsAreRefusedAndTheOldValueKept) {
  Engine engine;
  log::Capture capture;
  time().set_fixed_delta_time(0);
  time().set_fixed_delta_time(-0.02f);
  // NaN fails every ordered comparison, so a check has to be written to reject it as well.
  time().set_fixed_delta_time(std::numeric_limits<float>::quiet_NaN());
  time().set_maximum_delta_time(0);
  EXPECT_FLOAT_EQ(time().fixed_delta_time(), 0.02f);
  EXPECT_FLOAT_EQ(time().maximum_delta_time(), 1.0f / 3);
  EXPECT_TRUE(capture.contains("fixed delta time must be a positive number of seconds"));
}

TEST(UtcClock, SimulatedClockStartsWhereSetAndAdvancesWithGameTime) {
  using namespace std::chrono;
  Engine engine;
  EXPECT_FALSE(utc_is_simulated());
  engine.step(0.25f);  // game time before the clock is set does not count
  // One second before 15:00, so the one-second run below ends on the hour.
  const sys_seconds start = sys_days{year{2024} / 1 / 1} + hours{14} + minutes{59} + seconds{59};
  set_simulated_utc(start);
  EXPECT_EQ(utc_now(), start);
  engine.run_for(1.0f, 0.02f);
  // Fifty frames of 0.02 s add up with small rounding errors, hence the tolerance.
  EXPECT_NEAR(duration<double>(utc_now() - (start + seconds{1})).count(), 0.0, 1e-3);
  // Across the 15:00 rollover without waiting for it.
  set_simulated_utc(start + hours{24});
  EXPECT_EQ(utc_now(), start + hours{24});

  use_system_clock();
  EXPECT_FALSE(utc_is_simulated());
  // The two clock reads happen at different moments, so a few seconds of slack are allowed.
  EXPECT_LT(abs(duration<double>(utc_now() - system_clock::now()).count()), 5.0);
}

TEST(UtcClock, EngineStartsOnTheSystemClock) {
  using namespace std::chrono;
  {
    Engine engine;
    // Left set on purpose when this Engine goes away; the next one must not inherit it.
    set_simulated_utc(sys_days{year{2022} / 8 / 31});
  }
  Engine engine;
  EXPECT_FALSE(utc_is_simulated());
}

}  // namespace
}  // namespace engine
