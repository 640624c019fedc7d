/*
 * Checks the UTC text form in both directions, then the reader for stored instants that sits on
 * top of the parser. Expected instants are built from calendar fields by at(), so they don't
 * depend on the parsing under test. The log is captured as well, because text that fails to parse
 * must leave a line while empty text must not.
 */
#include "src/state/utc_time.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace bongaro {
namespace {

using namespace std::chrono;

// The date becomes a count of days since 1970 and the time of day is added to it, so the result is
// always a whole second; tests that need a fraction add or subtract it themselves.
UtcTime at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

TEST(UtcText, WritesTheSortableFormAndDropsFractions) {
  EXPECT_EQ(utc_text(at(2024, 5, 1, 9, 3, 7)), "2024-05-01 09:03:07Z");
  // Rounding to the nearest second would give 09:03:08 here.
  EXPECT_EQ(utc_text(at(2024, 5, 1, 9, 3, 7) + milliseconds(999)), "2024-05-01 09:03:07Z");
  EXPECT_EQ(utc_text(at(2022, 12, 31, 23, 59, 59)), "2022-12-31 23:59:59Z");
  // Before 1970 the fraction still goes toward the past, not toward zero.
  EXPECT_EQ(utc_text(at(1970, 1, 1, 0, 0, 0) - milliseconds(500)), "1969-12-31 23:59:59Z");
}

TEST(UtcText, ReadsTheStoredFormAndItsVariantsAsUtc) {
  // The Z may be missing, T may stand for the space, and slashes and a one-digit month are
  // accepted; the instant is UTC in each case.
  const std::pair<const char*, UtcTime> cases[] = {
      {"2024-05-01 09:03:07Z", at(2024, 5, 1, 9, 3, 7)},
      {"2024-05-01 09:03:07", at(2024, 5, 1, 9, 3, 7)},
      {"2024-05-01T09:03:07Z", at(2024, 5, 1, 9, 3, 7)},
      {"2022/8/31 15:00:00Z", at(2022, 8, 31, 15, 0, 0)},
      {"2024-02-29 00:00:00Z", at(2024, 2, 29, 0, 0, 0)},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_utc_text(text), expected) << text;
  const UtcTime t = at(2031, 1, 2, 3, 4, 5);
  EXPECT_EQ(parse_utc_text(utc_text(t)), t);
}

TEST(UtcText, RefusesMalformedAndImpossibleInstants) {
  // Several entries are one step from an accepted text: 2023-02-29 fails where 2024-02-29 passes,
  // and mixed separators fail where two slashes pass.
  const char* bad[] = {
      "",
      "2024-05-01",
      "2024-05-01 09:03Z",
      "2024-05-01 09:03:07ZZ",
      "2024-05-01 09:03:07+09:00",
      " 2024-05-01 09:03:07Z",
      "2024-05/01 09:03:07Z",
      "24-05-01 09:03:07Z",
      "2024-13-01 09:03:07Z",
      "2023-02-29 09:03:07Z",
      "2024-05-01 24:00:00Z",
      "2024-05-01 09:60:00Z",
      "2024-05-01 09:03:60Z",
      "9999-12-31 23:59:59Z",  // past what the clock type holds
      "２０２４-05-01 09:03:07Z",
  };
  for (const char* text : bad) EXPECT_FALSE(parse_utc_text(text).has_value()) << text;
}

TEST(UtcText, StoredInstantThatDoesNotParseIsAbsentWithALogLine) {
  engine::log::Capture capture;
  EXPECT_FALSE(read_stored_instant("pauseTime", "").has_value());
  // This must come before the next read, which does add a line to the same capture.
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_FALSE(read_stored_instant("pauseTime", "yesterday").has_value());
  EXPECT_TRUE(capture.contains("state: stored instant \"pauseTime\" is not a UTC time text (\"yesterday\")"));
  EXPECT_EQ(read_stored_instant("adTime", "2024-05-01 09:03:07Z"), at(2024, 5, 1, 9, 3, 7));
}

}  // namespace
}  // namespace bongaro
