#include "src/game/festival_calendar.h"

#include <gtest/gtest.h>

using namespace std::chrono;

namespace {
system_clock::time_point at(int y, int mo, int d, int h, int mi, int s) {
  return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}
}  // namespace

TEST(FestivalCalendar, NumbersChangeAt1500Utc) {
  struct Case {
    system_clock::time_point when;
    int festival;
  };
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
