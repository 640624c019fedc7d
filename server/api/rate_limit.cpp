#include "server/api/rate_limit.h"

#include <algorithm>
#include <functional>

namespace server {

namespace {
constexpr std::size_t kShards = 16;
// A full table is swept for forgettable keys at most this often, so that a flood of new keys
// does not turn every request into a walk over the table.
constexpr auto kSweepInterval = std::chrono::milliseconds(50);

std::size_t entry_bytes(const std::string& key) { return key.size() + RateLimiter::kEntryOverhead; }
}  // namespace

RateLimiter::RateLimiter(RateLimit limit, std::size_t max_bytes)
    : limit_(limit),
      max_bytes_per_shard_(std::max<std::size_t>(max_bytes / kShards, RateLimiter::kEntryOverhead + 256)),
      shards_(kShards) {}

void RateLimiter::forget_full(Shard& shard, Clock::time_point now) {
  if (shard.swept && now >= *shard.swept && now - *shard.swept < kSweepInterval) return;
  shard.swept = now;
  const double full_after = limit_.rate > 0 ? limit_.burst / limit_.rate : 0;
  for (auto it = shard.buckets.begin(); it != shard.buckets.end();) {
    const double idle = std::chrono::duration<double>(now - it->second.updated).count();
    if (it->second.tokens + idle * limit_.rate >= limit_.burst || idle >= full_after) {
      shard.bytes -= entry_bytes(it->first);
      it = shard.buckets.erase(it);
    } else {
      ++it;
    }
  }
  // A table that shrank a lot gives its bucket array back too.
  if (shard.buckets.bucket_count() > 64 && shard.buckets.size() < shard.buckets.bucket_count() / 8) {
    shard.buckets.rehash(0);
  }
}

std::optional<RateLimiter::Clock::duration> RateLimiter::take(const std::string& key, Clock::time_point now) {
  Shard& shard = shards_[std::hash<std::string>{}(key) % shards_.size()];
  std::lock_guard lock(shard.mutex);
  auto it = shard.buckets.find(key);
  if (it == shard.buckets.end()) {
    const std::size_t cost = entry_bytes(key);
    if (shard.bytes + cost > max_bytes_per_shard_) forget_full(shard, now);
    // Still full of keys that are all busy: the newcomer is one of a flood of keys and waits
    // like an empty bucket would.
    if (shard.bytes + cost > max_bytes_per_shard_) {
      return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / std::max(limit_.rate, 1e-9)));
    }
    it = shard.buckets.emplace(key, Bucket{limit_.burst, now}).first;
    shard.bytes += cost;
  }
  Bucket& b = it->second;
  const double elapsed = std::max(0.0, std::chrono::duration<double>(now - b.updated).count());
  b.tokens = std::min(limit_.burst, b.tokens + elapsed * limit_.rate);
  b.updated = std::max(b.updated, now);
  if (b.tokens >= 1.0) {
    b.tokens -= 1.0;
    return std::nullopt;
  }
  const double wait = limit_.rate > 0 ? (1.0 - b.tokens) / limit_.rate : 3600.0;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
}

std::size_t RateLimiter::bytes() const {
  std::size_t total = 0;
  for (const Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    total += shard.bytes;
  }
  return total;
}

}  // namespace server
