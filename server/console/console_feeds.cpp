/*
 * Keeps the last hour of upload latencies in memory, and reads and edits the ad folder's manifest,
 * handing both to the console as plain structs. Uploads go into a ring of one-minute histograms,
 * and percentiles are worked out from them only when asked for. One mutex guards the ring. The ad
 * functions hold no state but the folder's path: each call reads the manifest afresh, so an edit
 * on disk shows at the next call.
 */
#include "server/console/console_feeds.h"

#include "server/ads/ads_stats.h"
#include "server/base/key_files.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>

namespace server::console {

namespace {

// Each bucket after the first ends about 1.23 times, 2^(1/3.3), higher than the one before. Both
// numbers belong with kBuckets: together they put the top of the last bucket, 67, at about 12.9 s.
constexpr double kFirstBucketMs = 0.01;
constexpr double kBucketsPerDoubling = 3.3;

// Bucket 0 takes zero and negative durations too, which keeps them out of the logarithm. 1 ms
// gives log2(100) * 3.3 = 21.9, so bucket 22, whose top is 1.016 ms. Anything beyond the last
// bucket is counted in it.
int bucket_of(double ms) {
  if (ms <= kFirstBucketMs) return 0;
  const int b = static_cast<int>(std::log2(ms / kFirstBucketMs) * kBucketsPerDoubling) + 1;
  return std::min(b, UploadHistory::kBuckets - 1);
}

// The upper edge of a bucket, in milliseconds.
double bucket_top(int b) { return kFirstBucketMs * std::exp2(static_cast<double>(b) / kBucketsPerDoubling); }

// Answers the upper edge of the bucket where the running count reaches the rank, so results lean
// high. With 10 uploads, q = 0.99 gives rank 10, the slowest one. `total` must equal the sum of
// the buckets.
double quantile(const std::array<std::int64_t, UploadHistory::kBuckets>& buckets, std::int64_t total, double q) {
  if (total == 0) return 0;
  const auto rank = static_cast<std::int64_t>(std::ceil(q * static_cast<double>(total)));
  std::int64_t seen = 0;
  for (int b = 0; b < UploadHistory::kBuckets; ++b) {
    seen += buckets[static_cast<std::size_t>(b)];
    if (seen >= rank) return bucket_top(b);
  }
  return bucket_top(UploadHistory::kBuckets - 1);
}

std::int64_t minute_of(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::minutes>(t.time_since_epoch()).count();
}

nlohmann::json read_manifest(const std::filesystem::path& folder) {
  std::ifstream in(folder / "manifest.json", std::ios::binary);
  if (!in) return nlohmann::json::object();
  // Parsed without exceptions, so a broken manifest reads like a missing one: no ads.
  auto doc = nlohmann::json::parse(in, nullptr, false);
  return doc.is_discarded() ? nlohmann::json::object() : doc;
}

}  // namespace

void UploadHistory::record(std::chrono::system_clock::time_point at, std::chrono::nanoseconds latency) {
  const std::int64_t m = minute_of(at);
  std::lock_guard lock(mutex_);
  // The second remainder keeps the index within 0 to 59 for minutes before the epoch as well: -1
  // lands in slot 59.
  Minute& slot = ring_[static_cast<std::size_t>(((m % kMinutes) + kMinutes) % kMinutes)];
  // The slot may still hold a minute from an earlier turn of the ring, so it is emptied before
  // counting.
  if (slot.minute != m) slot = Minute{m, 0, {}};
  ++slot.uploads;
  ++slot.buckets[static_cast<std::size_t>(bucket_of(std::chrono::duration<double, std::milli>(latency).count()))];
}

std::vector<UploadMinute> UploadHistory::minutes(std::chrono::system_clock::time_point now, int count) const {
  count = std::clamp(count, 1, kMinutes);
  const std::int64_t last = minute_of(now);
  std::vector<UploadMinute> out;
  std::lock_guard lock(mutex_);
  for (std::int64_t m = last - count + 1; m <= last; ++m) {
    const Minute& slot = ring_[static_cast<std::size_t>(((m % kMinutes) + kMinutes) % kMinutes)];
    UploadMinute u{m, 0, 0, 0};
    // A slot tagged with another minute says nothing about this one; the row stays at zero, so the
    // caller gets `count` rows without gaps.
    if (slot.minute == m) {
      u.uploads = slot.uploads;
      u.latency_ms_p50 = quantile(slot.buckets, slot.uploads, 0.5);
      u.latency_ms_p99 = quantile(slot.buckets, slot.uploads, 0.99);
    }
    out.push_back(u);
  }
  return out;
}

namespace {
// A member that must be text when present: empty when it is there with another type (or the
// entry is no object), an empty inner value when it is absent.
std::optional<std::optional<std::string>> text_member(const nlohmann::json& item, const char* name) {
  if (!item.is_object()) return std::nullopt;
  const auto it = item.find(name);
  if (it == item.end()) return std::optional<std::string>();
  if (!it->is_string()) return std::nullopt;
  return std::optional<std::string>(it->get<std::string>());
}
}  // namespace

ConsoleSources ads_sources(std::filesystem::path folder) {
  ConsoleSources s;
  s.ad_creatives = [folder] {
    std::vector<AdCreative> out;
    const auto doc = read_manifest(folder);
    if (!doc.contains("creatives") || !doc["creatives"].is_array()) return out;
    for (const auto& item : doc["creatives"]) {
      // Skipped as the serving catalog skips them: an entry whose id, kind or url is not text.
      const auto id = text_member(item, "id");
      const auto kind = text_member(item, "kind");
      const auto url = text_member(item, "url");
      // The id must be present; kind and url may be absent and then become empty text.
      if (!id || !*id || !kind || !url) continue;
      AdCreative c;
      c.id = **id;
      c.kind = kind->value_or(std::string());
      c.click_url = url->value_or(std::string());
      c.weight = item.contains("weight") && item["weight"].is_number() ? item["weight"].get<double>() : 0;
      // Only a boolean false switches an ad off; an absent or non-boolean value leaves it on.
      c.enabled = !item.contains("enabled") || !item["enabled"].is_boolean() || item["enabled"].get<bool>();
      out.push_back(std::move(c));
    }
    std::error_code ec;
    if (!std::filesystem::exists(folder / kAdsStatsFile, ec)) return out;
    try {
      AdStats stats(folder / kAdsStatsFile, true);
      for (const AdStatRow& row : stats.rows()) {
        // Counts for ids no longer in the manifest are dropped. Days keep the order in which
        // rows() gives them.
        for (auto& c : out) {
          if (c.id == row.creative) c.days.push_back({row.day, row.impressions, row.clicks, row.rewards});
        }
      }
    } catch (const std::exception& e) {
      spdlog::warn("console: the ad counts cannot be read: {}", e.what());
    }
    return out;
  };
  s.set_ad_enabled = [folder](const std::string& id, bool enabled) {
    auto doc = read_manifest(folder);
    if (!doc.contains("creatives") || !doc["creatives"].is_array()) return false;
    bool found = false;
    // Changes the parsed document itself, so members the console does not know survive the
    // rewrite. Every entry with this id is switched, and an unknown id writes nothing.
    for (auto& item : doc["creatives"]) {
      const auto listed = text_member(item, "id");
      if (listed && *listed && **listed == id) {
        item["enabled"] = enabled;
        found = true;
      }
    }
    if (!found) return false;
    // The server's catalog reads the manifest again when it changes.
    write_file_atomically(folder / "manifest.json", doc.dump(2) + "\n", 0644);
    return true;
  };
  return s;
}

}  // namespace server::console
