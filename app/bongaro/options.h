#pragma once
// The game's command line.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bongaro::app {

struct Options {
  bool help = false;
  bool version = false;
  std::string data_dir;                 // empty: the per-user data folder
  bool headless = false;                // no window, silent audio, simulated clock
  std::optional<std::chrono::system_clock::time_point> utc;  // start of the simulated clock
  std::optional<std::uint64_t> seed;
  std::optional<float> fixed_step;      // seconds
  std::string script;                   // path of a script to run
  bool dump_prefs = false;
  std::string backend;                  // URL of another backend; empty: build setting or embedded
  bool no_backend = false;              // play offline
  std::string log_file;
  std::optional<bool> consent_required;  // --consent-region; unset: by build and headless
  float splash_seconds = 1.0f;          // the platform's splash at start-up (tests shorten it)
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line was understood
};

ParseResult parse_options(const std::vector<std::string>& args);

// Parses an ISO 8601 UTC instant: "2023-01-01T14:59:50Z", "2023-01-01 14:59:50Z",
// optional fractional seconds, "Z" or "+00:00" (other offsets are converted).
std::optional<std::chrono::system_clock::time_point> parse_utc_instant(const std::string& text);

const char* usage_text();

}  // namespace bongaro::app
