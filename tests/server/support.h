#pragma once
// Helpers shared by the server tests.

#include "server/api/api.h"
#include "server/data/data_store.h"
#include "server/api/signed_request.h"
#include "server/store/postgres_storage.h"
#include "server/store/sqlite_storage.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace server::testing {

using bongaro::testing::TempDir;

// A fixed instant tests use as "now": 2024-05-01T12:00:00.000Z.
inline Clock::time_point test_now() { return Clock::time_point{std::chrono::seconds{1714564800}}; }

inline std::unique_ptr<DataStore> open_store(const std::filesystem::path& dir,
                                             std::vector<RankPair> pairs = default_rank_pairs(),
                                             std::function<Clock::time_point()> clock = {}) {
  auto storage = std::make_shared<SqliteStorage>(dir / "db.sqlite3", SqliteOptions{.indexes = default_sqlite_indexes()});
  return std::make_unique<DataStore>(storage, DataStoreOptions{std::move(pairs), 256, std::move(clock)});
}

enum class Backend { sqlite, postgres };

inline std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::sqlite ? "SQLite" : "PostgreSQL";
}

// Storage of either kind for one test: a SQLite file in a folder of the test, or a database of
// its own on the shared throwaway cluster. Opening again reaches the same data, as a restart would.
class StorageMaker {
 public:
  StorageMaker(Backend backend, const std::filesystem::path& dir) : backend_(backend), dir_(dir) {}

  std::shared_ptr<Storage> open(std::vector<std::vector<std::string>> indexes = default_sqlite_indexes()) {
    if (backend_ == Backend::sqlite) {
      return std::make_shared<SqliteStorage>(dir_ / "db.sqlite3", SqliteOptions{.indexes = std::move(indexes)});
    }
    auto& cluster = bongaro_testing::PostgresCluster::shared();
    if (database_.empty()) database_ = cluster.create_database();
    return std::make_shared<PostgresStorage>(PostgresOptions{cluster.conninfo(database_), std::move(indexes)});
  }

  Backend backend() const { return backend_; }

 private:
  Backend backend_;
  std::filesystem::path dir_;
  std::string database_;
};

// The base of the suites that run on both stores. Without PostgreSQL the PostgreSQL cases
// fail, unless the developer opted out of them.
class BothStores : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() != Backend::postgres) return;
    if (bongaro_testing::postgres_opted_out()) GTEST_SKIP() << bongaro_testing::kSkipPostgresVariable << "=1";
    try {
      bongaro_testing::PostgresCluster::shared();
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
  }

  std::shared_ptr<Storage> open_storage() { return maker_.open(); }

  std::unique_ptr<DataStore> open_store(std::vector<RankPair> pairs = default_rank_pairs(),
                                        std::function<Clock::time_point()> clock = {}) {
    return std::make_unique<DataStore>(maker_.open(), DataStoreOptions{std::move(pairs), 256, std::move(clock)});
  }

  TempDir dir_;
  StorageMaker maker_{GetParam(), dir_.path()};
};

// The base of the PostgreSQL-only suites: several processes on one database, each a store of
// its own on a fresh database of the shared throwaway cluster.
class SharedPostgres : public ::testing::Test {
 protected:
  void SetUp() override {
    if (bongaro_testing::postgres_opted_out()) GTEST_SKIP() << bongaro_testing::kSkipPostgresVariable << "=1";
    try {
      cluster_ = &bongaro_testing::PostgresCluster::shared();
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
    conninfo_ = cluster_->conninfo(cluster_->create_database());
  }

  std::unique_ptr<DataStore> open_store(DataStoreOptions options = {}) const {
    return std::make_unique<DataStore>(
        std::make_shared<PostgresStorage>(PostgresOptions{conninfo_, default_sqlite_indexes()}), std::move(options));
  }

  bongaro_testing::PostgresCluster* cluster_ = nullptr;
  std::string conninfo_;
};

#define BONGARO_ON_BOTH_STORES(suite)                                                                  \
  INSTANTIATE_TEST_SUITE_P(, suite, ::testing::Values(::server::testing::Backend::sqlite,               \
                                                      ::server::testing::Backend::postgres),             \
                           ::server::testing::backend_name)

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
