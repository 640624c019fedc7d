#pragma once
// The text form of stored instants: UTC, "yyyy-MM-dd HH:mm:ssZ" (e.g. 2024-05-01 09:03:07Z).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace bongaro {

using UtcTime = std::chrono::system_clock::time_point;

// Whole seconds; the fraction is dropped (rounded toward the past).
std::string utc_text(UtcTime t);

// Reads the stored form and the variants with '/' between the date fields, one-digit month, day or
// hour, a 'T' before the time, or no trailing Z; all are read as UTC. nullopt for anything else,
// including impossible dates and times.
std::optional<UtcTime> parse_utc_text(std::string_view text);

// For a stored instant named `key`: empty text (never set) gives nullopt quietly; text that does
// not parse gives nullopt and a log line, so the caller treats the instant as absent.
std::optional<UtcTime> read_stored_instant(std::string_view key, std::string_view text);

}  // namespace bongaro
