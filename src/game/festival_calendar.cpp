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

system_clock::time_point festival_base(system_clock::time_point now) {
  return now > kBase ? system_clock::time_point(kBase) : system_clock::time_point(kEarlierBase);
}

int festival_number(system_clock::time_point now) {
  auto ticks = duration_cast<Ticks>(now - festival_base(now)).count();
  double days = static_cast<double>(ticks) / kTicksPerDay;
  return static_cast<int>(std::trunc(days)) + 1;
}

}  // namespace bongaro
