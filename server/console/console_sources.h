#pragma once
// What the console shows that other parts of the server own: request metrics and the house ads.
// Each is optional; the console says so where one is missing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace server::console {

// Record uploads (creates and updates of player records) in one minute.
struct UploadMinute {
  std::int64_t minute = 0;      // minutes since the epoch (UTC)
  std::int64_t uploads = 0;
  double latency_ms_p50 = 0;
  double latency_ms_p99 = 0;
};

struct AdCreativeDay {
  std::string day;              // YYYY-MM-DD (UTC)
  std::int64_t impressions = 0;
  std::int64_t clicks = 0;
  std::int64_t rewards = 0;
};

struct AdCreative {
  std::string id;
  std::string kind;             // banner, interstitial, rewarded
  std::string click_url;
  double weight = 0;
  bool enabled = true;
  std::vector<AdCreativeDay> days;  // newest first
};

struct ConsoleSources {
  // The last `minutes` minutes up to now, oldest first.
  std::function<std::vector<UploadMinute>(int minutes)> upload_minutes;
  std::function<std::vector<AdCreative>()> ad_creatives;
  // False when there is no such creative.
  std::function<bool(const std::string& id, bool enabled)> set_ad_enabled;
};

}  // namespace server::console
