/*
 * Wraps a SQLite connection and the running of its statements. SqliteConnection keeps prepared
 * statements by their SQL text, and a SqliteStatement borrows one, binds, steps through the rows,
 * and hands it back reset when destroyed. The connection owns the statements, so it must outlive
 * each SqliteStatement made on it. SQLite is opened without its own mutex, which is why one thread
 * at a time may use a connection.
 */
#include "server/store/sqlite_connection.h"

namespace server {

namespace {
constexpr std::size_t kMaxCachedStatements = 256;
}  // namespace

[[noreturn]] void fail_sqlite(sqlite3* db, const std::string& what) {
  // The low byte of an extended code is the primary one: 266 & 0xFF is 10, the general I/O error.
  // An interrupt is what SQLite reports when past_deadline stops a statement.
  if (db != nullptr && (sqlite3_extended_errcode(db) & 0xFF) == SQLITE_INTERRUPT) {
    throw StorageTimeout("SQLite " + what + ": the query ran past its time budget");
  }
  if (db != nullptr && (sqlite3_extended_errcode(db) & 0xFF) == SQLITE_FULL) {
    throw StorageFull("SQLite " + what + ": " + sqlite3_errmsg(db));
  }
  throw std::runtime_error("SQLite " + what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

SqliteConnection::SqliteConnection(const std::filesystem::path& file, int flags) {
  if (sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    // SQLite usually allocates a handle even when opening fails. The message is copied before the
    // close because it belongs to that handle, and the close is needed here since the destructor
    // doesn't run when a constructor throws.
    std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open " + file.string() + ": " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
}

SqliteConnection::~SqliteConnection() {
  // sqlite3_close refuses to close a connection that still has unfinalized statements, so these go
  // first.
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

void SqliteConnection::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
    // The message was allocated by SQLite and is freed once copied; freeing null does nothing.
    sqlite3_free(error);
    if ((sqlite3_extended_errcode(db_) & 0xFF) == SQLITE_FULL) throw StorageFull("SQLite: " + message);
    throw std::runtime_error("SQLite: " + message);
  }
}

sqlite3_stmt* SqliteConnection::prepare(const std::string& sql) {
  if (auto it = statements_.find(sql); it != statements_.end()) return it->second;
  // A full cache is emptied as a whole, which bounds memory when SQL texts vary. Statement
  // pointers returned earlier are invalid afterwards.
  if (statements_.size() >= kMaxCachedStatements) {
    for (auto& [text, stmt] : statements_) sqlite3_finalize(stmt);
    statements_.clear();
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                         nullptr) != SQLITE_OK) {
    fail_sqlite(db_, "prepare");
  }
  statements_.emplace(sql, stmt);
  return stmt;
}

void SqliteConnection::set_deadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (deadline && !watching_) {
    // SQLite calls the handler about every 1000 virtual machine instructions, so a statement may
    // run slightly past its deadline. It stays installed; clearing the deadline sets it to the
    // maximum time, which is never passed.
    sqlite3_progress_handler(db_, 1000, &SqliteConnection::past_deadline, this);
    watching_ = true;
  }
  deadline_ = deadline.value_or(std::chrono::steady_clock::time_point::max());
}

int SqliteConnection::past_deadline(void* self) {
  // A non-zero result makes SQLite interrupt the running statement.
  return std::chrono::steady_clock::now() > static_cast<SqliteConnection*>(self)->deadline_ ? 1 : 0;
}
SqliteStatement::~SqliteStatement() {
  // The statement goes back to the cache, so it must not keep a cursor open or carry values into
  // its next use. The result of the reset is ignored because it only repeats the error of the last
  // step.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

void SqliteStatement::bind(const std::vector<SqliteBind>& binds) {
  for (std::size_t i = 0; i < binds.size(); ++i) {
    // SQLite numbers parameters from 1.
    const int index = static_cast<int>(i + 1);
    int rc = SQLITE_OK;
    if (const auto* n = std::get_if<std::int64_t>(&binds[i])) {
      rc = sqlite3_bind_int64(stmt_, index, *n);
    } else if (const auto* d = std::get_if<double>(&binds[i])) {
      rc = sqlite3_bind_double(stmt_, index, *d);
    } else {
      const auto& s = std::get<std::string>(binds[i]);
      // SQLITE_TRANSIENT makes SQLite copy the text, so binds may be destroyed before the first
      // step.
      rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) fail_sqlite(db_, "bind");
  }
}

bool SqliteStatement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail_sqlite(db_, "step");
}

std::string SqliteStatement::text(int column) const {
  // The text is fetched before its length, since fetching may convert the value and change its
  // size. A NULL column gives an empty string.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  return p != nullptr ? std::string(p, static_cast<std::size_t>(n)) : std::string();
}

SortKey SqliteStatement::sort_key(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    // Integers and reals both become long double, so that they compare with each other as numbers.
    case SQLITE_INTEGER: return static_cast<long double>(sqlite3_column_int64(stmt_, column));
    case SQLITE_FLOAT: return static_cast<long double>(sqlite3_column_double(stmt_, column));
    case SQLITE_TEXT: return text(column);
    // NULL and blobs carry no key of their own.
    default: return std::monostate{};
  }
}
std::string_view column_view(sqlite3_stmt* stmt, int column) {
  // Points into SQLite's own memory instead of copying, unlike SqliteStatement::text.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  const int n = sqlite3_column_bytes(stmt, column);
  return p != nullptr ? std::string_view(p, static_cast<std::size_t>(n)) : std::string_view();
}

}  // namespace server
