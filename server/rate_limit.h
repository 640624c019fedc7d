#pragma once
// Token buckets by key (a source address, a session): each key may make `burst` requests at
// once and `rate` a second after that. Keys idle long enough to be full again are forgotten,
// so that the table stays bounded whatever the number of addresses.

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

  explicit RateLimiter(RateLimit limit, std::size_t max_keys = 1 << 20);

  // Takes one token of key's bucket. Empty when granted; otherwise how long until the next
  // token.
  std::optional<Clock::duration> take(const std::string& key, Clock::time_point now);

 private:
  struct Bucket {
    double tokens;
    Clock::time_point updated;
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
  };

  void forget_full(Shard& shard, Clock::time_point now);

  RateLimit limit_;
  std::size_t max_keys_per_shard_;
  std::vector<Shard> shards_;
};

}  // namespace server
