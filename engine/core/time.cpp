/*
 * Holds the single game clock and derives UTC from it when simulated. Simulated UTC is a start
 * instant plus the frame and away time gone by since it was set, so it moves only as the game
 * clock does.
 */
#include "engine/core/time.h"

#include <cmath>

#include "engine/core/log.h"

namespace engine {

namespace {
struct UtcClock {
  bool simulated = false;
  std::chrono::system_clock::time_point start{};
  double game_time_at_start = 0;
};
UtcClock& utc_clock() {
  static UtcClock clock;
  return clock;
}
}  // namespace

Time& time() {
  static Time* instance = new Time();
  return *instance;
}

void reset_time() {
  // Assigned in place, so references already obtained from time() stay valid.
  time() = Time();
  utc_clock() = UtcClock();
}

void Time::set_fixed_delta_time(float seconds) {
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(seconds > 0) || !std::isfinite(seconds)) {
    log::error("fixed delta time must be a positive number of seconds; kept {}", fixed_delta_);
    return;
  }
  fixed_delta_ = seconds;
}

void Time::set_maximum_delta_time(float seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) {
    log::error("maximum delta time must be a positive number of seconds; kept {}", maximum_delta_);
    return;
  }
  maximum_delta_ = seconds;
}

std::chrono::system_clock::time_point utc_now() {
  const UtcClock& c = utc_clock();
  if (!c.simulated) return std::chrono::system_clock::now();
  // With a baseline of 10, a frame time of 25 and an away time of 5, this gives start plus 20
  // seconds.
  const std::chrono::duration<double> passed(time().frame_time() + time().away_time() - c.game_time_at_start);
  return c.start + std::chrono::duration_cast<std::chrono::system_clock::duration>(passed);
}

void set_simulated_utc(std::chrono::system_clock::time_point start) {
  utc_clock() = UtcClock{true, start, time().frame_time() + time().away_time()};
}

void use_system_clock() { utc_clock().simulated = false; }

bool utc_is_simulated() { return utc_clock().simulated; }

}  // namespace engine
