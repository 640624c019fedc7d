#include "server/store/sqlite_write_transaction.h"

#include "server/store/sqlite_connection.h"
#include "server/store/sqlite_sql.h"

#include <algorithm>

namespace server {

namespace {

// A bulk load drops the member indexes once it has inserted this many rows and at least
// 1/kBulkShareOfTable of the rows the table held before it.
constexpr std::int64_t kBulkMinimumRows = 10000;
constexpr std::int64_t kBulkShareOfTable = 4;
// SQLite sorts an index's rows in runs of the cache's size, each run on one of its worker
// threads, then merges them: runs of this size keep those threads busy.
constexpr std::int64_t kIndexSortRunKiB = 16384;

using SoleBulkLoad = std::optional<SoleBulkLoadOptions>;

}  // namespace

// The connection of the one writer, held for the whole transaction.
class SqliteWriteTransaction final : public WriteTransaction {
 public:
  SqliteWriteTransaction(SqliteStorage& storage, std::unique_lock<std::mutex> lock, SoleBulkLoad sole)
      : storage_(storage), lock_(std::move(lock)), c_(*storage.writer_), sole_(sole) {
    if (sole_ && sole_->rollback_journal && storage_.options_.wal) {
      // Pages new to the file need no journal: the rows go once, straight into the file,
      // rather than into the log and again into the file at the checkpoint.
      SqliteStatement s(c_, "PRAGMA journal_mode=DELETE");
      journal_left_wal_ = s.step() && s.text(0) == "delete";
    }
    try {
      c_.exec("BEGIN IMMEDIATE");
    } catch (...) {
      restore_journal();
      throw;
    }
  }
  ~SqliteWriteTransaction() override {
    if (!done_) {
      try {
        c_.exec("ROLLBACK");
      } catch (...) {
        // Already rolled back by SQLite after a failed statement; nothing else to undo.
      }
    }
    try {
      end_bulk_cache();
    } catch (...) {
      // The cache stays larger until the next bulk load; nothing is lost.
    }
    try {
      restore_journal();
    } catch (...) {
      // Durable still (the rollback journal); the storage's next opening goes back to WAL.
    }
  }

  bool insert(const StoredObject& o) override {
    SqliteStatement s(c_,
                "INSERT INTO objects(class, object_id, create_date, update_date, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                "ON CONFLICT(class, object_id) DO NOTHING");
    // The texts outlive the step, so SQLite may read them in place instead of copying.
    sqlite3_stmt* raw = s.raw();
    int index = 0;
    for (const std::string* text : {&o.class_name, &o.object_id, &o.create_date, &o.update_date, &o.members}) {
      if (sqlite3_bind_text64(raw, ++index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK) {
        fail_sqlite(c_.db(), "bind");
      }
    }
    s.step();
    return sqlite3_changes(c_.db()) == 1;
  }

  // Past a share of the table's size, inserting into every member index costs more than
  // building them anew from the whole table: drop them now, re-create them at commit. A
  // rollback brings them back as they were.
  void loading_in_bulk(std::int64_t rows) override {
    if (!bulk_cache_) {
      // A large load's pages stay in memory until commit rather than being written to the log
      // early and read back from it for every index built.
      set_cache_kib(storage_.options_.bulk_cache_bytes / 1024);
      bulk_cache_ = true;
    }
    if (indexes_dropped_ || storage_.index_names_.empty()) return;
    if (rows_before_ < 0) {
      // Ids grow by one an insert, so their span is the table's size, cheaply and near enough.
      SqliteStatement s(c_, "SELECT coalesce(max(id) - min(id) + 1, 0) FROM objects");
      s.step();
      rows_before_ = std::max<std::int64_t>(s.integer(0) - rows, 0);
    }
    if (rows < kBulkMinimumRows || rows * kBulkShareOfTable < rows_before_) return;
    for (const auto& [members, name] : storage_.index_names_) {
      SqliteStatement s(c_, "SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = ?1");
      s.bind({name});
      if (!s.step()) continue;
      recreate_.push_back(s.text(0));
    }
    for (const auto& [members, name] : storage_.index_names_) c_.exec("DROP INDEX IF EXISTS " + name);
    indexes_dropped_ = true;
  }

  std::optional<StoredObject> get(const std::string& class_name, const std::string& object_id) override {
    return run_get(c_, class_name, object_id);
  }

  void replace(const StoredObject& o) override {
    SqliteStatement s(c_, "UPDATE objects SET update_date = ?1, data = ?2 WHERE class = ?3 AND object_id = ?4");
    s.bind({o.update_date, o.members, o.class_name, o.object_id});
    s.step();
    if (sqlite3_changes(c_.db()) != 1) throw std::runtime_error("SQLite update found no object");
  }

  bool remove(const std::string& class_name, const std::string& object_id) override {
    SqliteStatement s(c_, "DELETE FROM objects WHERE class = ?1 AND object_id = ?2");
    s.bind({class_name, object_id});
    s.step();
    return sqlite3_changes(c_.db()) == 1;
  }

  std::vector<StoredObject> find(const Query& q) override {
    std::vector<StoredObject> out;
    run_find(c_, storage_.indexed_members_, q, "objects", [&](const ObjectView& o) {
      out.push_back(StoredObject{q.class_name, std::string(o.object_id), std::string(o.create_date),
                                 std::string(o.update_date), std::string(o.members)});
    });
    return out;
  }

  void savepoint() override { c_.exec("SAVEPOINT write"); }
  void release_savepoint() override { c_.exec("RELEASE write"); }
  void rollback_to_savepoint() override { c_.exec("ROLLBACK TO write; RELEASE write"); }

  void commit() override {
    if (sole_ && !recreate_.empty()) {
      // The rows first, on their own: building the indexes then reads committed pages from the
      // file instead of uncommitted ones through the cache. Should the process stop before
      // the indexes are back, the storage's next opening builds them again.
      c_.exec("COMMIT");
      done_ = true;
      end_bulk_cache();
      if (!journal_left_wal_ && storage_.options_.wal) {
        sqlite3_exec(c_.db(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
      }
      c_.exec("BEGIN IMMEDIATE");
      done_ = false;
    }
    try {
      if (!recreate_.empty()) set_cache_kib(kIndexSortRunKiB);
      for (const auto& sql : recreate_) c_.exec(sql);
      c_.exec("COMMIT");
    } catch (const std::exception& e) {
      if (!sole_ || recreate_.empty()) throw;
      throw std::runtime_error(std::string(e.what()) +
                               " (the records are stored; their indexes are built when the storage next opens)");
    }
    done_ = true;
    end_bulk_cache();
    restore_journal();
  }

 private:
  void set_cache_kib(std::int64_t kib) { c_.exec("PRAGMA cache_size=-" + std::to_string(std::max<std::int64_t>(kib, 1))); }
  void restore_journal() {
    if (!journal_left_wal_) return;
    SqliteStatement s(c_, "PRAGMA journal_mode=WAL");
    if (!s.step() || s.text(0) != "wal") throw std::runtime_error("SQLite: the journal stayed out of WAL");
    journal_left_wal_ = false;
  }
  void end_bulk_cache() {
    if (!bulk_cache_) return;
    bulk_cache_ = false;
    set_cache_kib(kSqliteWriterCacheKiB);
  }

  SqliteStorage& storage_;
  std::unique_lock<std::mutex> lock_;
  SqliteConnection& c_;
  SoleBulkLoad sole_;
  bool journal_left_wal_ = false;  // switched to the rollback journal for this transaction
  bool done_ = false;
  std::int64_t rows_before_ = -1;  // the table's size when the bulk load began, once asked
  bool indexes_dropped_ = false;
  bool bulk_cache_ = false;  // the cache is not the writer's usual size
  std::vector<std::string> recreate_;  // the dropped member indexes' own CREATE INDEX text
};

std::unique_ptr<WriteTransaction> begin_sqlite_write(SqliteStorage& storage, std::unique_lock<std::mutex> lock,
                                                     std::optional<SoleBulkLoadOptions> sole) {
  return std::make_unique<SqliteWriteTransaction>(storage, std::move(lock), sole);
}

}  // namespace server
