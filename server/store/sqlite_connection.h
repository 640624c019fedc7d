#pragma once
// One SQLite connection with its cached prepared statements, and a statement run on it. A
// statement past its deadline fails with StorageTimeout, a full disk with StorageFull.

#include "server/store/storage.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace server {

// The writer's page cache while it is not loading in bulk.
inline constexpr std::int64_t kSqliteWriterCacheKiB = 65536;

using SqliteBind = std::variant<std::int64_t, double, std::string>;

// Throws the storage's exception for the connection's last error.
[[noreturn]] void fail_sqlite(sqlite3* db, const std::string& what);

// One database connection with its prepared statements, used by one thread at a time.
class SqliteConnection {
 public:
  SqliteConnection(const std::filesystem::path& file, int flags);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;
  void exec(const std::string& sql);

  // A cached prepared statement, reset and with its bindings cleared.
  sqlite3_stmt* prepare(const std::string& sql);
  sqlite3* db() const { return db_; }

  // Statements from here on stop with StorageTimeout past the deadline (none: never). Installs
  // the progress handler that watches it on first use.
  void set_deadline(std::optional<std::chrono::steady_clock::time_point> deadline);

 private:
  static int past_deadline(void* self);
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  bool watching_ = false;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// Runs one prepared statement: binds, steps row by row, and resets on every exit path.
class SqliteStatement {
 public:
  SqliteStatement(SqliteConnection& connection, const std::string& sql)
      : db_(connection.db()), stmt_(connection.prepare(sql)) {}
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  void bind(const std::vector<SqliteBind>& binds);

  // True while a row is available.
  bool step();
  std::string text(int column) const;
  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  sqlite3_stmt* raw() const { return stmt_; }

  SortKey sort_key(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

// A column's text, valid until the statement steps again.
std::string_view column_view(sqlite3_stmt* stmt, int column);

}  // namespace server
