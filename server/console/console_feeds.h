#pragma once
// What the console shows of the rest of the server: record uploads per minute, measured where
// requests are answered, and the house ads from their folder.

#include "server/console/console_sources.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>

namespace server::console {

// Record uploads of the last hour, per UTC minute, with their latencies in logarithmic buckets.
// Safe to use from several threads.
class UploadHistory {
 public:
  void record(std::chrono::system_clock::time_point at, std::chrono::nanoseconds latency);
  // The `minutes` minutes up to the one holding `now`, oldest first.
  std::vector<UploadMinute> minutes(std::chrono::system_clock::time_point now, int minutes) const;

  static constexpr int kMinutes = 60;
  static constexpr int kBuckets = 68;  // 0.01 ms to about 10 s, 2^(1/3.3) apart

 private:
  struct Minute {
    std::int64_t minute = -1;
    std::int64_t uploads = 0;
    std::array<std::int64_t, kBuckets> buckets{};
  };
  mutable std::mutex mutex_;
  std::array<Minute, kMinutes> ring_{};
};

// The ads of the folder `ads_folder` (its manifest and its counts), and switching one on or off by
// rewriting its entry in the manifest.
ConsoleSources ads_sources(std::filesystem::path ads_folder);

}  // namespace server::console
