#include "server/api/rate_limit.h"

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

TEST(RateLimiter, StaysBoundedInBytesUnderAFloodOfKeys) {
  const std::size_t budget = 256 * 1024;
  const RateLimiter::Clock::time_point t0{};
  // Many short keys, and keys as long as a whole header section: the table never holds more
  // than its budget, whatever the keys' length.
  for (const std::size_t key_length : {std::size_t{8}, std::size_t{15000}}) {
    RateLimiter limiter(RateLimit{1, 2}, budget);
    int refused = 0;
    for (int i = 0; i < 4000; ++i) {
      std::string key = std::to_string(i);
      key.resize(key_length, 'k');
      refused += limiter.take(key, t0 + std::chrono::microseconds(i)).has_value();
      ASSERT_LE(limiter.bytes(), budget) << key_length << " " << i;
    }
    EXPECT_GT(refused, 0) << key_length;  // the table is full of busy keys: newcomers wait
    EXPECT_GT(limiter.bytes(), 0u);
    // Once those keys are full again they are forgotten and newcomers are served.
    EXPECT_FALSE(limiter.take("late", t0 + seconds(10)).has_value()) << key_length;
  }
}

}  // namespace
}  // namespace server
