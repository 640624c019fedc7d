#pragma once
// Logs a failure that repeats once per cause and interval: the first time at once, later ones
// counted and reported with the next line after the interval. An outage at thousands of
// requests a second then writes a few lines a minute, not a line per request.

#include <spdlog/common.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

class RepeatedLog {
 public:
  using Clock = std::chrono::steady_clock;
  // Lines written: level and text. Empty: spdlog.
  using Sink = std::function<void(spdlog::level::level_enum, const std::string&)>;

  explicit RepeatedLog(std::chrono::milliseconds interval = std::chrono::minutes(1), Sink sink = {},
                       std::function<Clock::time_point()> clock = {});

  // One occurrence of cause (a short fixed text, the key); message says what happened this
  // time and is logged only when a line is due. At most 256 causes are kept apart; causes
  // past that share one entry.
  void report(spdlog::level::level_enum level, std::string_view cause, std::string_view message);

 private:
  struct Entry {
    Clock::time_point logged;
    std::uint64_t since = 0;  // occurrences not logged since then
  };

  std::chrono::milliseconds interval_;
  Sink sink_;
  std::function<Clock::time_point()> clock_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// The process's own, for failures of requests.
RepeatedLog& request_failures();

// A failure's cause as a key: the start of its first line. Messages of one cause differ in
// their details further on (a libpq message names the statement, a row, a time).
std::string failure_cause(std::string_view what);

}  // namespace server
