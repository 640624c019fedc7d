#pragma once
// Waits between attempts of something that keeps failing, so that a failing server is not flooded
// by every client at once: after the n-th failure in a row the step is 2^(n-1) s, at most 60 s, and
// the wait is drawn between half of the step and all of it, so clients drift apart.
#include "engine/core/random.h"

namespace bongaro {

class RetryBackoff {
 public:
  static constexpr float kFirstStep = 1.0f;
  static constexpr float kLongestStep = 60.0f;

  // Counts one more failure and gives the wait before the next attempt, in seconds.
  float next_delay(engine::Random& random);
  // After a success, or when the cause went away: the next failure waits the first step again.
  void reset() { failures_ = 0; }
  int failures() const { return failures_; }

 private:
  int failures_ = 0;
};

}  // namespace bongaro
