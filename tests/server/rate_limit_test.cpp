#include "server/rate_limit.h"

#include <gtest/gtest.h>

namespace server {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(RateLimiter, GrantsTheBurstThenTheRateAndTellsHowLongToWait) {
  RateLimiter limiter(RateLimit{2, 4});
  const RateLimiter::Clock::time_point t0{};
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(limiter.take("a", t0).has_value()) << i;
  const auto wait = limiter.take("a", t0);
  ASSERT_TRUE(wait.has_value());
  EXPECT_EQ(std::chrono::duration_cast<milliseconds>(*wait), milliseconds(500));
  EXPECT_FALSE(limiter.take("b", t0).has_value());  // keys are apart

  EXPECT_FALSE(limiter.take("a", t0 + milliseconds(500)).has_value());
  EXPECT_TRUE(limiter.take("a", t0 + milliseconds(500)).has_value());
  // A long pause fills the bucket, never past its size.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(limiter.take("a", t0 + seconds(60)).has_value()) << i;
  EXPECT_TRUE(limiter.take("a", t0 + seconds(60)).has_value());
  // A clock that steps back does not grant tokens.
  EXPECT_TRUE(limiter.take("a", t0).has_value());
}

TEST(RateLimiter, StaysBoundedUnderAFloodOfAddresses) {
  RateLimiter limiter(RateLimit{1, 2}, 32);
  const RateLimiter::Clock::time_point t0{};
  int refused = 0;
  for (int i = 0; i < 1000; ++i) refused += limiter.take("addr" + std::to_string(i), t0).has_value();
  EXPECT_GT(refused, 0);  // the table is full of busy keys: newcomers wait
  // Once those keys are full again they are forgotten and newcomers are served.
  EXPECT_FALSE(limiter.take("late", t0 + seconds(10)).has_value());
}

}  // namespace
}  // namespace server
