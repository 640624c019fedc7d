#pragma once
// Impressions, clicks and earned rewards of the house ads, counted per creative and UTC day in a
// small SQLite file of their own (beside the objects, not in them).
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace server {

inline constexpr const char* kAdsStatsFile = "stats.sqlite3";  // in the ads folder

struct AdStatRow {
  std::string day;  // "2023-01-01"
  std::string creative;
  std::int64_t impressions = 0, clicks = 0, rewards = 0;
};

class AdStats {
 public:
  // Opens (or, unless read_only, creates) the file. Throws std::runtime_error when it cannot.
  explicit AdStats(const std::filesystem::path& file, bool read_only = false);
  ~AdStats();
  AdStats(const AdStats&) = delete;
  AdStats& operator=(const AdStats&) = delete;

  // Counts one event: "impression", "click" or "reward". False for another event name or a
  // failed write (logged).
  bool count(const std::string& day, const std::string& creative, const std::string& event);
  // Newest day first, then by creative.
  std::vector<AdStatRow> rows();

 private:
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

bool is_ad_event(const std::string& event);

}  // namespace server
