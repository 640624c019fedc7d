#pragma once
// Instants as the protocol writes them: "yyyy-MM-ddTHH:mm:ss.fffZ", always UTC.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace server {

using Clock = std::chrono::system_clock;

std::string format_timestamp(Clock::time_point t);

// Strict parse of "yyyy-MM-ddTHH:mm:ss.fffZ". Clients send the timestamp header with each ":"
// percent-encoded as "%3A"; that form is accepted too.
std::optional<Clock::time_point> parse_timestamp(std::string_view text);

}  // namespace server
