#pragma once
// Storage in a PostgreSQL database that several server processes share: a table of objects
// whose members are kept twice, as the text the client wrote (answered as is) and as JSONB
// (queried), with expression indexes over the members that queries filter and sort by.
//
// A member's sort key is three expressions: its kind (absent or other 0, number 1, string 2),
// its number and its string (byte order). Every statement is fixed text with $n parameters
// and the member names of the configured index list; any other member's name is a parameter.
//
// Each write transaction announces its changes with NOTIFY, which PostgreSQL delivers in commit
// order, under its transaction id; a follower that starts from a snapshot tells from the
// snapshot's transaction ids which announcements it already holds.

#include "server/store/storage.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace server {

class PgConnection;

struct PostgresOptions {
  // A libpq connection string (key=value or postgresql:// URI). It may not carry a password:
  // libpq takes that from PGPASSWORD, PGPASSFILE or ~/.pgpass.
  std::string conninfo;
  // Each entry is one index over (class, the members' sort keys...).
  std::vector<std::vector<std::string>> indexes;
  std::size_t max_idle_readers = 64;
  // Write transactions run side by side, each on a connection of its own: a batch's statements
  // keep one database process busy, and a single writer leaves the others idle.
  std::size_t writers = 2;
  // What one statement of a request may take: PostgreSQL stops it then, and a database that
  // does not answer at all (stopped, its host gone) is given up a second later and the
  // connection replaced. 0: no budget. Rebuilding the rank index has none.
  std::chrono::milliseconds statement_timeout{5000};
  // Defaults for the connections, which the connection string may set otherwise: how long a
  // connection may take, and TCP keepalives and a send timeout that tell a vanished peer.
  int connect_timeout_seconds = 3;
  int keepalives_idle_seconds = 5;
  std::chrono::milliseconds tcp_user_timeout{5000};
};

// What an operator may see of a connection string: everything but a password.
std::string describe_conninfo(const std::string& conninfo);

// Throws std::invalid_argument when the text is not a connection string or carries a password.
void check_conninfo(const std::string& conninfo);

class PostgresStorage final : public Storage {
 public:
  // Connects and creates the tables and indexes that are missing. Throws std::runtime_error.
  explicit PostgresStorage(PostgresOptions options);
  ~PostgresStorage() override;

  PostgresStorage(const PostgresStorage&) = delete;
  PostgresStorage& operator=(const PostgresStorage&) = delete;

  std::unique_ptr<WriteTransaction> begin_write() override;
  std::optional<StoredObject> get(const std::string& class_name, const std::string& object_id) override;
  void find(const Query& query, const ObjectVisitor& visit) override;
  using Storage::find;
  std::int64_t count(const Query& query) override;
  std::map<std::string, std::int64_t> class_counts() override;
  void scan_sort_keys(const std::string& class_name, const std::vector<std::string>& members, std::size_t parts,
                      const std::function<void(std::size_t, std::span<const SortKey>)>& visit) override;
  std::unique_ptr<ChangeFollower> follow_changes(ChangeHandler handler) override;
  std::size_t concurrent_writers() const override { return writers_.size(); }

  // The plan PostgreSQL chooses for find(query) (for tests and tuning).
  std::string explain(const Query& query);

  // Refreshes the planner's statistics (after a bulk load).
  void analyze();

 private:
  friend class PgWriteTransaction;
  friend class PgSnapshot;
  friend class PgFollower;
  class ReaderLease;

  // Budgeted: the connection's statements have statement_timeout (requests' reads and writes).
  std::unique_ptr<PgConnection> connect(bool budgeted = false) const;
  void budget(PgConnection& c) const;
  ReaderLease acquire_reader();
  void release_reader(std::unique_ptr<PgConnection> connection);

  PostgresOptions options_;
  std::vector<std::string> indexed_members_;  // sorted, from options_.indexes

  // One per concurrent writer; a write transaction holds its slot's mutex throughout.
  struct WriterSlot {
    std::mutex mutex;
    std::unique_ptr<PgConnection> connection;
  };
  std::vector<std::unique_ptr<WriterSlot>> writers_;
  std::atomic<std::size_t> next_writer_{0};

  std::mutex readers_mutex_;
  std::vector<std::unique_ptr<PgConnection>> idle_readers_;
};

}  // namespace server
