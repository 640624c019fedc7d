/*
 * Keeps the console's sign-ins in memory and makes repeated failures wait. A session is stored
 * under the hash of its identifier, so opening, finding and closing one each hash the identifier
 * before touching the map. The throttle is asked for the wait before a sign-in and told the
 * outcome afterwards; it combines a doubling wait per address with a shared allowance of tokens.
 * Sessions and throttle each guard their own state with one mutex.
 */
#include "server/console/sessions.h"

#include "server/console/admin_token.h"
#include "server/base/random.h"

#include <algorithm>
#include <cmath>

namespace server::console {

std::string Sessions::open(ConsoleClock::time_point now) {
  std::string id = random_hex_key(32);
  std::lock_guard lock(mutex_);
  if (by_hash_.size() >= settings_.max_sessions) {
    auto oldest = std::min_element(by_hash_.begin(), by_hash_.end(),
                                   [](const auto& a, const auto& b) { return a.second.last_used < b.second.last_used; });
    by_hash_.erase(oldest);
  }
  by_hash_[sha256_hex(id)] = Session{random_hex_key(32), now, now};
  return id;
}

std::optional<Session> Sessions::find(const std::string& id, ConsoleClock::time_point now) {
  // Identifiers are 32 random bytes in hex, 64 characters, so another length cannot match and is
  // turned away before hashing.
  if (id.size() != 64) return std::nullopt;
  const std::string key = sha256_hex(id);
  std::lock_guard lock(mutex_);
  auto it = by_hash_.find(key);
  if (it == by_hash_.end()) return std::nullopt;
  Session& s = it->second;
  if (now - s.last_used > settings_.idle || now - s.created > settings_.lifetime) {
    by_hash_.erase(it);
    return std::nullopt;
  }
  s.last_used = now;
  // This is a copy, so the caller holds no reference into the map once the lock is gone.
  return s;
}

void Sessions::close(const std::string& id) {
  if (id.size() != 64) return;
  const std::string key = sha256_hex(id);
  std::lock_guard lock(mutex_);
  by_hash_.erase(key);
}

void SignInThrottle::refill(ConsoleClock::time_point now) {
  if (global_updated_ == ConsoleClock::time_point{}) global_updated_ = now;
  const double elapsed = std::chrono::duration<double>(now - global_updated_).count();
  // The system clock may step back; then nothing is refilled until it passes the last update
  // again.
  if (elapsed > 0) {
    global_tokens_ = std::min(kGlobalBurst, global_tokens_ + elapsed / static_cast<double>(kGlobalRefill.count()));
    global_updated_ = now;
  }
}

std::int64_t SignInThrottle::wait_seconds(const std::string& address, ConsoleClock::time_point now) {
  std::lock_guard lock(mutex_);
  refill(now);
  std::int64_t wait = 0;
  auto it = by_address_.find(address);
  // The shared allowance holds back addresses that have failed before; one that has not (the
  // operator's) may always try, whatever others do.
  if (it != by_address_.end() && global_tokens_ < 1) {
    // With 0.5 tokens left and 3 s per token this is ceil(0.5 * 3) = 2 s.
    wait = static_cast<std::int64_t>(std::ceil((1 - global_tokens_) * static_cast<double>(kGlobalRefill.count())));
  }
  if (it != by_address_.end() && it->second.next_try > now) {
    const auto left = std::chrono::ceil<std::chrono::seconds>(it->second.next_try - now).count();
    wait = std::max<std::int64_t>(wait, left);
  }
  return wait;
}

void SignInThrottle::failed(const std::string& address, ConsoleClock::time_point now) {
  std::lock_guard lock(mutex_);
  refill(now);
  global_tokens_ = std::max(0.0, global_tokens_ - 1);
  if (by_address_.size() >= max_addresses_ && !by_address_.count(address)) {
    // Forget addresses whose wait is over rather than grow without bound.
    std::erase_if(by_address_, [now](const auto& entry) { return entry.second.next_try <= now; });
  }
  Record& r = by_address_[address];
  r.failures = std::min(r.failures + 1, 30);
  // The first failure waits 1 s, the fourth 8 s, the ninth 256 s; the tenth would be 512 s and is
  // cut to 300.
  const auto wait = std::min<std::int64_t>(std::int64_t{1} << std::min(r.failures - 1, 20), 300);
  r.next_try = now + std::chrono::seconds(wait);
}

void SignInThrottle::succeeded(const std::string& address) {
  std::lock_guard lock(mutex_);
  by_address_.erase(address);
}

}  // namespace server::console
