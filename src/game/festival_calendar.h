#pragma once
// Festival numbers: festival n is the n-th UTC day (changing at 15:00:00 UTC) counted from the base
// instant 2022-08-31 15:00:00 UTC; while the clock is not yet past that instant, the earlier base
// 2022-08-20 15:00:00 UTC applies.
#include <chrono>
#include <string>

namespace bongaro {

// The two base instants in their text form (read as UTC).
inline constexpr const char* kFestivalBaseText = "2022/8/31 15:00:00Z";
inline constexpr const char* kEarlierFestivalBaseText = "2022/8/20 15:00:00Z";

// The base instant in effect at `now`, as an instant and as text.
std::chrono::system_clock::time_point festival_base(std::chrono::system_clock::time_point now);
const char* festival_base_text(std::chrono::system_clock::time_point now);

// Whole days since the base (in 100-ns ticks, truncated toward zero), plus 1.
int festival_number(std::chrono::system_clock::time_point now);

// The decimal number with its English ordinal suffix: 1st, 2nd, 3rd, 4th, 11th, 12th, 13th, 21st.
std::string ordinal_number(int num);

// Tickets for a festival's rank: 3 for ranks 1-3, 2 for 4-5, 1 for anything else (no rank included).
int festival_reward_tickets(int rank);

}  // namespace bongaro
