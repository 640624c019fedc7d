#pragma once
// Token buckets by key (a source address, a session): each key may make `burst` requests at
// once and `rate` a second after that. Keys idle long enough to be full again are forgotten,
// and the table is bounded in bytes, so that neither many keys nor long ones grow it.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace server {

struct RateLimit {
  double rate = 0;   // requests a second, refilled continuously
  double burst = 0;  // the bucket's size
};

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // What a key costs besides its own bytes: the table's node, the bucket and the allocator's
  // share, roughly.
  static constexpr std::size_t kEntryOverhead = 96;

  explicit RateLimiter(RateLimit limit, std::size_t max_bytes = std::size_t{16} << 20);

  // Takes one token of key's bucket. Empty when granted; otherwise how long until the next
  // token. While the table is full of busy keys a new key waits as an empty bucket would.
  std::optional<Clock::duration> take(const std::string& key, Clock::time_point now);

  // What the table holds now, counted as above.
  std::size_t bytes() const;

 private:
  struct Bucket {
    double tokens;
    Clock::time_point updated;
  };
  struct Shard {
    mutable std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
    std::size_t bytes = 0;
    std::optional<Clock::time_point> swept;
  };

  void forget_full(Shard& shard, Clock::time_point now);

  RateLimit limit_;
  std::size_t max_bytes_per_shard_;
  std::vector<Shard> shards_;
};

}  // namespace server
