/*
 * Doubles the step once per failure already counted: 1, 2, 4 up to 32, then 64 cut to 60.
 */
#include "src/game/retry_backoff.h"

#include <algorithm>

namespace bongaro {

float RetryBackoff::next_delay(engine::Random& random) {
  float step = kFirstStep;
  for (int i = 0; i < failures_ && step < kLongestStep; ++i) step *= 2;
  step = std::min(step, kLongestStep);
  // The count stops at 1000, so it cannot overflow.
  if (failures_ < 1000) ++failures_;
  return random.range(step / 2, step);
}

}  // namespace bongaro
