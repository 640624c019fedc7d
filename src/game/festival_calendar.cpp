/*
 * Turns an instant into a festival number by picking one of two base instants and counting 24-hour
 * spans from it, and gives the ordinal text and ticket count that go with a festival.
 */
#include "src/game/festival_calendar.h"

#include <cmath>
#include <cstdint>

namespace bongaro {
namespace {

using namespace std::chrono;

constexpr sys_seconds kBase = sys_days{year{2022} / 8 / 31} + hours{15};
constexpr sys_seconds kEarlierBase = sys_days{year{2022} / 8 / 20} + hours{15};
using Ticks = duration<std::int64_t, std::ratio<1, 10'000'000>>;
constexpr double kTicksPerDay = 864'000'000'000.0;

}  // namespace

// The comparison is strict: exactly at kBase the earlier base still applies and the number is 11 +
// 1 = 12; just after it the count restarts at 1.
system_clock::time_point festival_base(system_clock::time_point now) {
  return now > kBase ? system_clock::time_point(kBase) : system_clock::time_point(kEarlierBase);
}

const char* festival_base_text(system_clock::time_point now) {
  return now > kBase ? kFestivalBaseText : kEarlierFestivalBaseText;
}

int festival_number(system_clock::time_point now) {
  auto ticks = duration_cast<Ticks>(now - festival_base(now)).count();
  double days = static_cast<double>(ticks) / kTicksPerDay;
  return static_cast<int>(std::trunc(days)) + 1;
}

std::string ordinal_number(int num) {
  // Digits of the signed value with truncating division: negative numbers end up with "th".
  const char* suffix = "th";
  // The tens digit is tested first, so 112 keeps "th" while 121 gets "st".
  if ((num / 10) % 10 != 1) {
    switch (num % 10) {
      case 1: suffix = "st"; break;
      case 2: suffix = "nd"; break;
      case 3: suffix = "rd"; break;
      default: break;
    }
  }
  return std::to_string(num) + suffix;
}

int festival_reward_tickets(int rank) {
  if (rank >= 1 && rank <= 3) return 3;
  if (rank == 4 || rank == 5) return 2;
  return 1;
}

}  // namespace bongaro
