#pragma once
// The engine's log: levels, stderr and an optional file, UTF-8 text passed through untouched.
// Tests attach a capture to read the lines the game writes.
#include <fmt/format.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine::log {

enum class Level { debug, info, warn, error };

// Sets the lowest level written and, when `file` is not empty, also appends to that file.
void configure(Level min_level, const std::string& file = {});

void write(Level level, std::string_view message);

template <class... Args>
void debug(fmt::format_string<Args...> f, Args&&... args) { write(Level::debug, fmt::format(f, std::forward<Args>(args)...)); }
template <class... Args>
void info(fmt::format_string<Args...> f, Args&&... args) { write(Level::info, fmt::format(f, std::forward<Args>(args)...)); }
template <class... Args>
void warn(fmt::format_string<Args...> f, Args&&... args) { write(Level::warn, fmt::format(f, std::forward<Args>(args)...)); }
template <class... Args>
void error(fmt::format_string<Args...> f, Args&&... args) { write(Level::error, fmt::format(f, std::forward<Args>(args)...)); }

// At most the first `max_bytes` of `text`, cut before a character that would not fit whole, with
// the whole length after it when something was left out: for logging texts of any size.
std::string excerpt(std::string_view text, std::size_t max_bytes = 512);

// Records every line written while it lives (all levels), in order. Thread-safe.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<std::string> lines() const;
  bool contains(std::string_view text) const;  // some line contains `text`
  void clear();

 private:
  friend void write(Level, std::string_view);
  void add(std::string_view line);
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace engine::log
