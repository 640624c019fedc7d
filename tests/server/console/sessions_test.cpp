/*
 * Checks how console sessions end and how long failed sign-ins make an address wait, with each
 * time handed in by the test. A successful find() counts as a use of the session, while its age
 * runs on from open(). SignInThrottle keeps a count for each address that failed, and one budget
 * of failures that those addresses share. An address waits for both, and a success clears its own
 * count.
 */
#include "server/console/sessions.h"

#include "tests/server/support.h"

#include <gtest/gtest.h>

#include <vector>

namespace server::console {
namespace {

using namespace std::chrono_literals;

TEST(ConsoleSessions, EndTwelveHoursAfterSignInHoweverOftenUsed) {
  Sessions sessions;
  auto now = testing::test_now();
  const std::string id = sessions.open(now);
  const auto signed_in = now;
  // Used every 20 minutes, well within the idle time, for just under 12 hours.
  while (now + 20min < signed_in + 12h) {
    // The last use in this loop is at 11 h 40 min, so at 12 hours the session has been idle for
    // just 20 minutes and only its age can end it.
    now += 20min;
    ASSERT_TRUE(sessions.find(id, now)) << "after " << std::chrono::duration_cast<std::chrono::minutes>(now - signed_in).count() << " min";
  }
  EXPECT_TRUE(sessions.find(id, signed_in + 12h)) << "at exactly 12 hours";
  EXPECT_FALSE(sessions.find(id, signed_in + 12h + 1s));
  // Asks with the earlier time again, which was still good two lines above: the failed find() in
  // between ended the session for good.
  EXPECT_FALSE(sessions.find(id, signed_in + 12h)) << "an ended session stays ended";
}

TEST(ConsoleSessions, BeyondTheMaximumTheOneUnusedLongestGoes) {
  Sessions sessions(SessionSettings{30min, 12h, 3});
  auto now = testing::test_now();
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    ids.push_back(sessions.open(now));
    now += 1s;
  }
  // The last uses are now 3, 1 and 2 seconds after the start, so the fourth session pushes out
  // ids[1], although ids[0] was opened before it.
  ASSERT_TRUE(sessions.find(ids[0], now)) << "the first is used again, so the second is now the oldest";
  now += 1s;
  const std::string fourth = sessions.open(now);
  EXPECT_TRUE(sessions.find(ids[0], now));
  EXPECT_FALSE(sessions.find(ids[1], now)) << "evicted";
  EXPECT_TRUE(sessions.find(ids[2], now));
  EXPECT_TRUE(sessions.find(fourth, now));

  sessions.close(ids[2]);
  const std::string fifth = sessions.open(now);
  EXPECT_TRUE(sessions.find(ids[0], now)) << "a free place takes nobody's session";
  EXPECT_TRUE(sessions.find(fourth, now));
  EXPECT_TRUE(sessions.find(fifth, now));
}

TEST(ConsoleSignInThrottle, OneAddressWaitsTwiceAsLongEachTimeUpToFiveMinutes) {
  SignInThrottle throttle;
  auto now = testing::test_now();
  std::vector<std::int64_t> waits;
  for (int i = 0; i < 35; ++i) {  // more failures than the count is held to (30)
    // Each wait is served in full before the next failure, which gives the shared budget time to
    // refill, so the numbers are the address's own waits.
    throttle.failed("10.0.0.1", now);
    waits.push_back(throttle.wait_seconds("10.0.0.1", now));
    now += std::chrono::seconds(waits.back());
    ASSERT_EQ(throttle.wait_seconds("10.0.0.1", now), 0) << "free to try once the wait is over";
  }
  // The wait doubles from 1 second: the ninth is 256, and the tenth would be 512 but is cut to
  // 300.
  const std::vector<std::int64_t> first{1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300};
  EXPECT_EQ(std::vector<std::int64_t>(waits.begin(), waits.begin() + 11), first);
  for (std::size_t i = first.size(); i < waits.size(); ++i) EXPECT_EQ(waits[i], 300) << "failure " << i + 1;

  throttle.succeeded("10.0.0.1");
  throttle.failed("10.0.0.1", now);
  EXPECT_EQ(throttle.wait_seconds("10.0.0.1", now), 1) << "a success starts again";
}

TEST(ConsoleSignInThrottle, GuessersShareOneBudgetOfTwentyFailuresAndAnAddressThatNeverFailedIsNotHeld) {
  SignInThrottle throttle;
  const auto now = testing::test_now();
  for (int i = 0; i < 19; ++i) throttle.failed("10.1.0." + std::to_string(i), now);
  EXPECT_EQ(throttle.wait_seconds("10.1.0.0", now), 1) << "one failure left: its own wait alone";
  throttle.failed("10.1.0.19", now);
  // Twenty failures refill in 60 seconds, one every 3. After 1 second the address's own wait is
  // over and 2 seconds of the refill remain.
  EXPECT_EQ(throttle.wait_seconds("10.1.0.0", now + 1s), 2) << "a guesser waits for the shared budget";
  EXPECT_EQ(throttle.wait_seconds("10.1.0.0", now + 3s), 0);
  EXPECT_EQ(throttle.wait_seconds("10.2.0.1", now), 0) << "an address that never failed is never held";
  throttle.failed("10.1.0.1", now + 3s);
  EXPECT_EQ(throttle.wait_seconds("10.1.0.2", now + 3s), 3) << "the refill was spent at once";
  // A full budget again after 60 s, and no more than that however long it rested.
  const auto later = now + 1h;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(throttle.wait_seconds("10.1.0.5", later), 0) << i;
    throttle.failed("10.3.1." + std::to_string(i), later);
  }
  EXPECT_EQ(throttle.wait_seconds("10.1.0.5", later), 3);
}

TEST(ConsoleSignInThrottle, BeyondTheMaximumForgetsAddressesWhoseWaitIsOver) {
  SignInThrottle throttle(3);
  const auto start = testing::test_now();
  throttle.failed("done", start);  // waits until start + 1 s
  throttle.failed("done", start + 1s);  // and now until start + 3 s
  throttle.failed("waiting-1", start + 10s);
  throttle.failed("waiting-2", start + 10s);  // three remembered, each waiting until start + 11 s
  throttle.failed("newcomer", start + 10s);  // a fourth: "done" is forgotten, the others kept

  // No wait is over now: the table grows rather than forget anyone still waiting.
  throttle.failed("done", start + 10s);
  // Had "done" been remembered, this third failure would make it wait 4 seconds. All eight
  // failures here stay below the shared budget, so it adds nothing to the waits.
  EXPECT_EQ(throttle.wait_seconds("done", start + 10s), 1) << "counts from a first failure again";
  throttle.failed("waiting-1", start + 10s);
  EXPECT_EQ(throttle.wait_seconds("waiting-1", start + 10s), 2) << "still remembered";
  throttle.failed("newcomer", start + 10s);
  EXPECT_EQ(throttle.wait_seconds("newcomer", start + 10s), 2) << "remembered though the table was full";
}

}  // namespace
}  // namespace server::console
