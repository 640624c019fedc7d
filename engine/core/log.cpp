/*
 * Sends each message, under one shared mutex, to a spdlog logger and then to the registered
 * Captures. The first write builds a default logger at info level if configure has not installed
 * one, and a later configure replaces whichever is there. Captures are listed by raw pointer from
 * construction to destruction, under that same mutex, so none can go away while a write walks the
 * list.
 */
#include "engine/core/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>

namespace engine::log {
namespace {

struct State {
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> logger;
  std::vector<Capture*> captures;
};

State& state() {
  static State s;
  return s;
}

spdlog::level::level_enum to_spd(Level level) {
  switch (level) {
    case Level::debug: return spdlog::level::debug;
    case Level::info: return spdlog::level::info;
    case Level::warn: return spdlog::level::warn;
    case Level::error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

std::shared_ptr<spdlog::logger> make_logger(Level min_level, const std::string& file) {
  std::vector<spdlog::sink_ptr> sinks;
  sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
  if (!file.empty()) sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(file));
  auto logger = std::make_shared<spdlog::logger>("engine", sinks.begin(), sinks.end());
  logger->set_pattern("%Y-%m-%d %H:%M:%S.%e %^%l%$ %v");
  logger->set_level(to_spd(min_level));
  // Every line goes through at once: a log file read beside the running game (or after a crash)
  // must not lag behind the terminal.
  logger->flush_on(spdlog::level::trace);
  return logger;
}

}  // namespace

void configure(Level min_level, const std::string& file) {
  // Built before the lock is taken: if the log file cannot be opened, the exception leaves the
  // previous logger in place.
  auto logger = make_logger(min_level, file);
  std::lock_guard lock(state().mutex);
  state().logger = std::move(logger);
}

std::string excerpt(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  // With "aéb" (4 bytes) and max_bytes 2, cut starts on the second byte of "é", steps back to 1,
  // and the result is "a… (4 bytes)".
  std::size_t cut = max_bytes;
  // Back over continuation bytes to the lead of the character that would be split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return fmt::format("{}… ({} bytes)", text.substr(0, cut), text.size());
}

void write(Level level, std::string_view message) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.logger) s.logger = make_logger(Level::info, {});
  // Passed as an argument, not as the format string, so braces in the message are printed
  // literally.
  s.logger->log(to_spd(level), "{}", message);
  // Not filtered by level: a debug line that the logger drops still reaches the captures.
  for (Capture* c : s.captures) c->add(message);
}

Capture::Capture() {
  std::lock_guard lock(state().mutex);
  state().captures.push_back(this);
}

Capture::~Capture() {
  std::lock_guard lock(state().mutex);
  auto& v = state().captures;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

std::vector<std::string> Capture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool Capture::contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

void Capture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

// Called with the state mutex already held, so the lock order is state mutex, then mutex_.
void Capture::add(std::string_view line) {
  std::lock_guard lock(mutex_);
  lines_.emplace_back(line);
}

}  // namespace engine::log
