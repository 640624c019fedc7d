#pragma once
// Festival numbers: festival n is the n-th UTC day (changing at 15:00:00 UTC) counted from the base
// instant 2022-08-31 15:00:00 UTC; while the clock is not yet past that instant, the earlier base
// 2022-08-20 15:00:00 UTC applies.
#include <chrono>

namespace bongaro {

// The base instant in effect at `now`.
std::chrono::system_clock::time_point festival_base(std::chrono::system_clock::time_point now);

// Whole days since the base (in 100-ns ticks, truncated toward zero), plus 1.
int festival_number(std::chrono::system_clock::time_point now);

}  // namespace bongaro
