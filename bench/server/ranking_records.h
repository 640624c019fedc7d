#pragma once
// Synthetic "bongaro_user" records for the benchmarks: a week of festivals 117..123 with
// exponentially distributed scores.

#include "server/base/random.h"
#include "server/store/sqlite_storage.h"
#include "server/base/timestamp.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace bench_records {

using Steady = std::chrono::steady_clock;
inline constexpr int kFestival = 123;  // in history slot 4: (123 - 1) mod 7 = 3
inline constexpr const char* kClass = "bongaro_user";

// Other work on the machine moves every figure; print it beside them.
inline std::string load_average() {
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  if (f == nullptr) return "unknown";
  char text[64] = {};
  const bool read = std::fgets(text, sizeof text, f) != nullptr;
  std::fclose(f);
  std::string s = read ? text : "unknown";
  return s.substr(0, s.find(' '));
}

inline double seconds_since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

// Exponentially distributed day scores with a mean of 2000.
inline int draw_score(std::mt19937_64& rng) {
  std::exponential_distribution<double> d(1.0 / 2000.0);
  return static_cast<int>(d(rng));
}

// Festivals 117..123 of the last week, each in the slot it maps to (slot k holds n with
// (n - 1) mod 7 = k - 1); a tenth of the players skipped festival 123, so their slot 4 still
// holds 116.
inline std::string record_json(std::mt19937_64& rng, std::int64_t i) {
  static constexpr int week[7] = {120, 121, 122, 123, 117, 118, 119};
  int days[7];
  int scores[7];
  const bool played_today = rng() % 10 != 0;
  for (int k = 0; k < 7; ++k) {
    days[k] = week[k];
    scores[k] = draw_score(rng);
  }
  if (!played_today) days[3] = 116;
  int total = 0;
  for (int s : scores) total += s;
  // The members in the order and form the server itself stores them (sorted keys, compact).
  return fmt::format(
      R"({{"acl":{{}},"day1":{},"day2":{},"day3":{},"day4":{},"day5":{},"day6":{},"day7":{},)"
      R"("first":"2024-04-01 10:00:00Z","kingCnt":{},"name":"ゴリラ{}","score1":{},"score2":{},"score3":{},)"
      R"("score4":{},"score5":{},"score6":{},"score7":{},"skin":{},"straightwins":0,"totalScore":{}}})",
      days[0], days[1], days[2], days[3], days[4], days[5], days[6], rng() % 3 == 0 ? 1 : 0, i, scores[0], scores[1],
      scores[2], scores[3], scores[4], scores[5], scores[6], rng() % 10, total * 3);
}

inline std::int64_t existing_records(const std::filesystem::path& db) {
  if (!std::filesystem::exists(db)) return 0;
  server::SqliteStorage storage(db, server::SqliteOptions{});
  auto counts = storage.class_counts();
  auto it = counts.find(kClass);
  return it == counts.end() ? 0 : it->second;
}

inline void populate(const std::filesystem::path& db, std::int64_t records) {
  std::filesystem::remove(db);
  std::filesystem::remove(db.string() + "-wal");
  std::filesystem::remove(db.string() + "-shm");
  const auto started = Steady::now();
  {
    // No member indexes yet: building them once at the end is faster than keeping them up.
    server::SqliteStorage storage(db, server::SqliteOptions{});
    std::mt19937_64 rng(20240501);
    const auto base = server::Clock::time_point{std::chrono::seconds{1714564800}};
    constexpr std::int64_t kBatch = 100'000;
    for (std::int64_t start = 0; start < records; start += kBatch) {
      auto txn = storage.begin_write();
      for (std::int64_t i = start; i < std::min(records, start + kBatch); ++i) {
        const auto date = server::format_timestamp(base + std::chrono::milliseconds(i));
        txn->insert(server::StoredObject{kClass, server::random_object_id(), date, date, record_json(rng, i)});
      }
      txn->commit();
    }
  }
  std::printf("  created %lld records in %.1f s\n", static_cast<long long>(records), seconds_since(started));
}


}  // namespace bench_records
