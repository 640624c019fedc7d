#pragma once
// Helpers shared by the server tests.

#include "server/api.h"
#include "server/data_store.h"
#include "server/signed_request.h"
#include "server/sqlite_storage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace server::testing {

// A fresh folder removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("bongaro-server-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A fixed instant tests use as "now": 2024-05-01T12:00:00.000Z.
inline Clock::time_point test_now() { return Clock::time_point{std::chrono::seconds{1714564800}}; }

inline std::unique_ptr<DataStore> open_store(const std::filesystem::path& dir,
                                             std::vector<RankPair> pairs = default_rank_pairs(),
                                             std::function<Clock::time_point()> clock = {}) {
  auto storage = std::make_shared<SqliteStorage>(dir / "db.sqlite3", SqliteOptions{.indexes = default_sqlite_indexes()});
  return std::make_unique<DataStore>(storage, DataStoreOptions{std::move(pairs), 256, std::move(clock)});
}

// Query parameters as the game's client writes them, escaped, in its order.
inline std::string client_query(int limit, const std::string& order, int skip, const std::string& where) {
  std::string q = "count=1";
  if (limit != 0) q += "&limit=" + std::to_string(limit);
  q += "&order=" + escape_query_value(order) + "&skip=" + std::to_string(skip) + "&where=" + escape_query_value(where);
  return q;
}

// Quiet logs unless a test asks for them.
struct QuietLogs : ::testing::Environment {
  void SetUp() override { spdlog::set_level(spdlog::level::err); }
};

}  // namespace server::testing
