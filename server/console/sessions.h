#pragma once
// Signed-in console sessions and the slowing down of failed sign-ins. Safe to use from several
// threads.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace server::console {

using ConsoleClock = std::chrono::system_clock;

struct SessionSettings {
  std::chrono::seconds idle{30 * 60};       // a session unused this long is over
  std::chrono::seconds lifetime{12 * 3600};  // and any session this long after sign-in
  std::size_t max_sessions = 1000;           // the one unused longest goes first beyond this
};

struct Session {
  std::string csrf;  // the form token every state-changing request must carry
  ConsoleClock::time_point created;
  ConsoleClock::time_point last_used;
};

class Sessions {
 public:
  explicit Sessions(SessionSettings settings = {}) : settings_(settings) {}

  // A new session; returns its identifier (the cookie's value), 256 random bits.
  std::string open(ConsoleClock::time_point now);
  // The live session of `id`, touched; empty when unknown or expired.
  std::optional<Session> find(const std::string& id, ConsoleClock::time_point now);
  void close(const std::string& id);

 private:
  SessionSettings settings_;
  std::mutex mutex_;
  std::map<std::string, Session> by_hash_;  // keyed by the identifier's hash, never the identifier
};

// Each failed sign-in from an address doubles the wait before that address may try again
// (1 s, 2 s, 4 s ... at most 5 minutes); the failures of all addresses together are held to a
// rate, which holds back only addresses that have failed, so that many addresses cannot guess
// in parallel while one that has not failed is never locked out. A success clears the address.
class SignInThrottle {
 public:
  // Beyond `max_addresses` remembered addresses, those whose wait is over are forgotten.
  explicit SignInThrottle(std::size_t max_addresses = 100000) : max_addresses_(max_addresses) {}

  // Seconds to wait before `address` may try again; 0 when it may try now.
  std::int64_t wait_seconds(const std::string& address, ConsoleClock::time_point now);
  void failed(const std::string& address, ConsoleClock::time_point now);
  void succeeded(const std::string& address);

 private:
  struct Record {
    int failures = 0;
    ConsoleClock::time_point next_try{};
  };
  std::size_t max_addresses_;
  std::mutex mutex_;
  std::map<std::string, Record> by_address_;
  // All addresses: at most kGlobalBurst failures, refilled at one per kGlobalRefill.
  double global_tokens_ = kGlobalBurst;
  ConsoleClock::time_point global_updated_{};
  static constexpr double kGlobalBurst = 20;
  static constexpr std::chrono::seconds kGlobalRefill{3};

  void refill(ConsoleClock::time_point now);
};

}  // namespace server::console
