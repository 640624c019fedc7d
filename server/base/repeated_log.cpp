/*
 * Thins out repeated log lines: a map entry per cause holds the time of its last line and the
 * number of reports held back since, and a report either raises that number or writes a line and
 * resets it.
 */
#include "server/base/repeated_log.h"

#include <spdlog/spdlog.h>

namespace server {

namespace {
constexpr std::size_t kMaxCauses = 256;
constexpr std::size_t kMaxMessage = 512;
}  // namespace

RepeatedLog::RepeatedLog(std::chrono::milliseconds interval, Sink sink, std::function<Clock::time_point()> clock)
    : interval_(interval), sink_(std::move(sink)), clock_(std::move(clock)) {}

void RepeatedLog::report(spdlog::level::level_enum level, std::string_view cause, std::string_view message) {
  const auto now = clock_ ? clock_() : Clock::now();
  std::uint64_t suppressed = 0;
  {
    std::lock_guard lock(mutex_);
    // The shared entry comes on top of the 256, so the map stops growing at 257.
    std::string key(entries_.size() >= kMaxCauses && !entries_.count(std::string(cause)) ? "(other causes)" : cause);
    auto [it, fresh] = entries_.try_emplace(std::move(key));
    Entry& e = it->second;
    if (!fresh && now - e.logged < interval_) {
      ++e.since;
      return;
    }
    suppressed = e.since;
    e.since = 0;
    e.logged = now;
  }
  // Built and written after the lock is released, so a slow sink does not hold up other reporters.
  std::string line(message.substr(0, kMaxMessage));
  if (message.size() > kMaxMessage) line += "…";
  if (suppressed > 0) {
    line += " (" + std::to_string(suppressed) + " more since the last such line)";
  }
  if (sink_) {
    sink_(level, line);
  } else {
    spdlog::log(level, "{}", line);
  }
}

std::string failure_cause(std::string_view what) {
  what = what.substr(0, what.find('\n'));
  return std::string(what.substr(0, 48));
}

RepeatedLog& request_failures() {
  static RepeatedLog log;
  return log;
}

}  // namespace server
