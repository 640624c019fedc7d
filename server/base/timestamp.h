#pragma once
// Instants as the protocol writes them: "yyyy-MM-ddTHH:mm:ss.fffZ", always UTC.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace server {

using Clock = std::chrono::system_clock;
// An instant from outside: milliseconds hold years 0 to 9999, which the clock's nanoseconds do not.
using Instant = std::chrono::sys_time<std::chrono::milliseconds>;

std::string format_timestamp(Clock::time_point t);

// Strict parse of "yyyy-MM-ddTHH:mm:ss.fffZ" for years 1970 to 9999. Clients send the
// timestamp header with each ":" percent-encoded as "%3A"; that form is accepted too.
std::optional<Instant> parse_timestamp(std::string_view text);

}  // namespace server
