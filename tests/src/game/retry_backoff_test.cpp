#include "src/game/retry_backoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace bongaro {
namespace {

TEST(RetryBackoff, WaitsGrowFromOneSecondToAMinuteWithJitterAndStartOverOnReset) {
  engine::Random random(7);
  RetryBackoff backoff;
  const float steps[] = {1, 2, 4, 8, 16, 32, 60, 60, 60};
  std::vector<float> waits;
  for (float step : steps) {
    const float wait = backoff.next_delay(random);
    EXPECT_GE(wait, step / 2);
    EXPECT_LE(wait, step);
    waits.push_back(wait);
  }
  EXPECT_NE(waits[6], waits[7]) << "waits at the longest step still differ";
  backoff.reset();
  EXPECT_LE(backoff.next_delay(random), 1.0f);

  // Many clients failing at the same moment do not come back at the same moment.
  engine::Random other(8);
  RetryBackoff a, b;
  float wait_a = 0, wait_b = 0;
  for (int i = 0; i < 6; ++i) wait_a = a.next_delay(random), wait_b = b.next_delay(other);
  EXPECT_NE(wait_a, wait_b);
}

}  // namespace
}  // namespace bongaro
