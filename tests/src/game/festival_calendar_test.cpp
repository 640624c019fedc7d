/*
 * Pins down the festival number as whole days since a base instant, plus one, along with the base
 * texts, the ordinal texts and the tickets per rank. There are two bases, 20 and 31 August 2022 at
 * 15:00 UTC, and the later one counts only once its own instant has passed. Many of the cases
 * therefore sit right on a boundary or a second beside it.
 */
#include "src/game/festival_calendar.h"

#include <gtest/gtest.h>

#include <utility>

#include "src/state/utc_time.h"

using namespace std::chrono;

namespace {
// sys_days counts in UTC, so the time zone of the machine does not shift the cases.
system_clock::time_point at(int y, int mo, int d, int h, int mi, int s) {
  return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}
}  // namespace

TEST(FestivalCalendar, NumbersChangeAt1500Utc) {
  struct Case {
    system_clock::time_point when;
    int festival;
  };
  // At 15:00 on 31 August the earlier base is still in force: 11 days + 1 = 12. One second later
  // the new base gives 0 days + 1 = 1. Just under a day before the earlier base the day count
  // truncates to 0, which also gives 1, and a full day before it gives -1 + 1 = 0.
  const Case cases[] = {
      {at(2023, 1, 1, 0, 0, 0), 123},
      {at(2023, 1, 1, 14, 59, 59), 123},
      {at(2023, 1, 1, 15, 0, 0), 124},
      {at(2022, 8, 31, 15, 0, 1), 1},
      {at(2022, 9, 1, 14, 59, 59), 1},
      {at(2022, 9, 1, 15, 0, 0), 2},
      // Up to and including the base instant the earlier base applies.
      {at(2022, 8, 31, 15, 0, 0), 12},
      {at(2022, 8, 31, 14, 59, 59), 11},
      {at(2022, 8, 21, 15, 0, 0), 2},
      {at(2022, 8, 20, 15, 0, 0), 1},
      // The day before the earlier base truncates toward zero too.
      {at(2022, 8, 19, 15, 0, 1), 1},
      {at(2022, 8, 19, 15, 0, 0), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(bongaro::festival_number(c.when), c.festival);
}

TEST(FestivalCalendar, OneMomentAfterTheBaseIsFestivalOne) {
  auto base = at(2022, 8, 31, 15, 0, 0);
  EXPECT_EQ(bongaro::festival_number(base), 12);
  EXPECT_EQ(bongaro::festival_number(base + nanoseconds{100}), 1);
}

TEST(FestivalCalendar, BaseTextsReadAsTheBaseInstants) {
  // The texts are what the game shows and logs; the instants are what it counts from.
  for (auto when : {at(2022, 8, 31, 15, 0, 0), at(2022, 8, 31, 15, 0, 1), at(2023, 1, 1, 0, 0, 0)}) {
    auto parsed = bongaro::parse_utc_text(bongaro::festival_base_text(when));
    ASSERT_TRUE(parsed.has_value()) << bongaro::festival_base_text(when);
    EXPECT_EQ(*parsed, bongaro::festival_base(when));
  }
  EXPECT_STREQ(bongaro::festival_base_text(at(2022, 8, 31, 15, 0, 0)), "2022/8/20 15:00:00Z");
  EXPECT_STREQ(bongaro::festival_base_text(at(2022, 8, 31, 15, 0, 1)), "2022/8/31 15:00:00Z");
}

TEST(FestivalCalendar, OrdinalNumbers) {
  // The last two digits decide for 11 to 13, so 111 takes "th" although 101 takes "st". The
  // negative cases take "th" whatever their last digit.
  const std::pair<int, const char*> cases[] = {
      {1, "1st"},     {2, "2nd"},     {3, "3rd"},     {4, "4th"},     {11, "11th"},  {12, "12th"},
      {13, "13th"},   {21, "21st"},   {22, "22nd"},   {101, "101st"}, {111, "111th"}, {112, "112th"},
      {0, "0th"},     {123, "123rd"}, {1013, "1013th"}, {-1, "-1th"}, {-22, "-22th"},
  };
  for (const auto& [num, text] : cases) EXPECT_EQ(bongaro::ordinal_number(num), text) << num;
}

TEST(FestivalCalendar, TicketsByRank) {
  // Ranks 0 and -1 get the single ticket of the lower ranks and do not count as better than first.
  const std::pair<int, int> cases[] = {{1, 3}, {2, 3}, {3, 3}, {4, 2}, {5, 2}, {6, 1}, {100, 1}, {0, 1}, {-1, 1}};
  for (const auto& [rank, tickets] : cases) EXPECT_EQ(bongaro::festival_reward_tickets(rank), tickets) << rank;
}
