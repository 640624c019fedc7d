/*
 * Checks format_timestamp and parse_timestamp against fixed instants: both use UTC with three
 * millisecond digits, and the parser returns an empty optional for what it refuses.
 */
#include "server/base/timestamp.h"

#include <gtest/gtest.h>

namespace server {
namespace {

TEST(Timestamp, FormatsWithMillisecondsInUtc) {
  EXPECT_EQ(format_timestamp(Clock::time_point{std::chrono::milliseconds{1385952275452}}), "2013-12-02T02:44:35.452Z");
  // 951782400007 ms is 7 ms past midnight on a leap day, so the fraction must be padded to 007.
  EXPECT_EQ(format_timestamp(Clock::time_point{std::chrono::milliseconds{951782400007}}), "2000-02-29T00:00:00.007Z");
}

TEST(Timestamp, ParsesItsOwnFormAndTheColonEncodedForm) {
  const Clock::time_point expected{std::chrono::milliseconds{1385952275452}};
  EXPECT_EQ(parse_timestamp("2013-12-02T02:44:35.452Z"), expected);
  // The hex digits of an encoded colon may be in either case: one %3A and one %3a here.
  EXPECT_EQ(parse_timestamp("2013-12-02T02%3A44%3a35.452Z"), expected);
}

TEST(Timestamp, ParsesTheWholeRangeWithoutOverflow) {
  using namespace std::chrono;
  EXPECT_EQ(parse_timestamp("1970-01-01T00:00:00.000Z"), Instant{});
  // Signed 64-bit nanoseconds counted from 1970 run out in 2262, so this year would not fit them.
  EXPECT_EQ(parse_timestamp("2611-01-01T00:00:00.000Z"), Instant{sys_days{year{2611} / 1 / 1}});
  // The last millisecond of a day: 24 * 3600 * 1000 - 1 = 86399999.
  EXPECT_EQ(parse_timestamp("9999-12-31T23:59:59.999Z"), Instant{sys_days{year{9999} / 12 / 31}} + 86399999ms);
}

TEST(Timestamp, RejectsEverythingElse) {
  for (const char* bad : {"", "2013-12-02T02:44:35Z", "2013-12-02 02:44:35.452Z", "2013-12-02T02:44:35.452",
                          "2013-02-30T00:00:00.000Z", "2013-12-02T24:00:00.000Z", "2013-12-02T02:60:00.000Z",
                          "2013-13-02T02:44:35.452Z", "2013-12-02T02:44:35.452Z ", "2013-12-02T02:44:35.45xZ",
                          "+013-12-02T02:44:35.452Z",
                          // Outside 1970 to 9999: far years once overflowed the clock's nanoseconds.
                          "0000-01-01T00:00:00.000Z", "1442-06-01T00:00:00.000Z", "1969-12-31T23:59:59.999Z"}) {
    EXPECT_FALSE(parse_timestamp(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace server
