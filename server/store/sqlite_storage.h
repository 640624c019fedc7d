#pragma once
// Storage in one SQLite database: a table of objects whose members are one JSON text each,
// with expression indexes over the members that queries filter and sort by.
//
// Every statement is built from fixed text, "?" parameters and the member names of the
// configured index list (the server's own configuration). A member named by a request is
// matched against that list; when it is not in it, its JSON path is a bound parameter.

#include "server/store/storage.h"

#include <chrono>
#include <filesystem>
#include <mutex>

namespace server {

class SqliteConnection;

struct SqliteOptions {
  bool wal = true;  // WAL journal; otherwise the rollback journal
  // Each entry is one index over (class, the members' sort keys...).
  std::vector<std::vector<std::string>> indexes;
  std::int64_t mmap_bytes = std::int64_t{1} << 32;
  // The writer's page cache while a transaction loads in bulk (the record import).
  std::int64_t bulk_cache_bytes = std::int64_t{1} << 30;
  int busy_timeout_ms = 10000;
  std::size_t max_idle_readers = 64;
  // The most pages the database file may grow to; 0: as many as the disk holds. Past it
  // writes fail as on a full disk.
  std::int64_t max_page_count = 0;
  // How long one query (find, count) may run; past it, StorageTimeout. 0: no bound. The rank
  // index's scans and the writer are not bounded.
  std::chrono::milliseconds query_budget{2000};
};

struct SoleBulkLoadOptions {
  bool rollback_journal = true;  // leave WAL for the load, back to it afterwards
};

// The festival ranking's indexes: (dayK, scoreK) for K = 1..7, and "name".
std::vector<std::vector<std::string>> default_sqlite_indexes();

class SqliteStorage final : public Storage {
 public:
  // Opens (creating when absent) the database file. Throws std::runtime_error.
  explicit SqliteStorage(const std::filesystem::path& file, SqliteOptions options = {});
  ~SqliteStorage() override;

  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  std::unique_ptr<WriteTransaction> begin_write() override;
  // A write transaction for a bulk load by a caller that has the database file to itself (no
  // server, no other process): with the member indexes set aside, commit() stores the rows
  // in one transaction and builds the indexes in a second.
  std::unique_ptr<WriteTransaction> begin_sole_bulk_load(SoleBulkLoadOptions options = {});
  std::optional<StoredObject> get(const std::string& class_name, const std::string& object_id) override;
  void find(const Query& query, const ObjectVisitor& visit) override;
  using Storage::find;
  std::int64_t count(const Query& query) override;
  std::map<std::string, std::int64_t> class_counts() override;
  void scan_sort_keys(const std::string& class_name, const std::vector<std::string>& members, std::size_t parts,
                      const std::function<void(std::size_t, std::span<const SortKey>)>& visit) override;

  // The query plan SQLite chooses for find(query), one line per step (for tests and tuning).
  std::string explain(const Query& query);

 private:
  friend class SqliteWriteTransaction;
  class ReaderLease;

  std::unique_ptr<SqliteConnection> open_connection(bool writer) const;
  std::string from_clause(const Query& query) const;
  ReaderLease acquire_reader();
  void release_reader(std::unique_ptr<SqliteConnection> connection);

  std::filesystem::path file_;
  SqliteOptions options_;
  std::vector<std::string> indexed_members_;  // sorted, from options_.indexes
  std::vector<std::pair<std::vector<std::string>, std::string>> index_names_;  // members -> index name

  std::mutex writer_mutex_;
  std::unique_ptr<SqliteConnection> writer_;

  std::mutex readers_mutex_;
  std::vector<std::unique_ptr<SqliteConnection>> idle_readers_;
};

}  // namespace server
