#include "server/store/sqlite_storage.h"
#include "server/store/id_range_parts.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace server {

namespace {

constexpr int kSchemaVersion = 1;
constexpr std::size_t kMaxCachedStatements = 256;
// A bulk load drops the member indexes once it has inserted this many rows and at least
// 1/kBulkShareOfTable of the rows the table held before it.
constexpr std::int64_t kBulkMinimumRows = 10000;
constexpr std::int64_t kBulkShareOfTable = 4;
constexpr std::int64_t kWriterCacheKiB = 65536;
// SQLite sorts an index's rows in runs of the cache's size, each run on one of its worker
// threads, then merges them: runs of this size keep those threads busy.
constexpr std::int64_t kIndexSortRunKiB = 16384;

using SoleBulkLoad = std::optional<SoleBulkLoadOptions>;
using Bind = std::variant<std::int64_t, double, std::string>;

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  if (db != nullptr && (sqlite3_extended_errcode(db) & 0xFF) == SQLITE_INTERRUPT) {
    throw StorageTimeout("SQLite " + what + ": the query ran past its time budget");
  }
  if (db != nullptr && (sqlite3_extended_errcode(db) & 0xFF) == SQLITE_FULL) {
    throw StorageFull("SQLite " + what + ": " + sqlite3_errmsg(db));
  }
  throw std::runtime_error("SQLite " + what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

// One database connection with its prepared statements, used by one thread at a time.
class SqliteConnection {
 public:
  SqliteConnection(const std::filesystem::path& file, int flags) {
    if (sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("cannot open " + file.string() + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
  }
  ~SqliteConnection() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      if ((sqlite3_extended_errcode(db_) & 0xFF) == SQLITE_FULL) throw StorageFull("SQLite: " + message);
      throw std::runtime_error("SQLite: " + message);
    }
  }

  // A cached prepared statement, reset and with its bindings cleared.
  sqlite3_stmt* prepare(const std::string& sql) {
    if (auto it = statements_.find(sql); it != statements_.end()) return it->second;
    if (statements_.size() >= kMaxCachedStatements) {
      for (auto& [text, stmt] : statements_) sqlite3_finalize(stmt);
      statements_.clear();
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK) {
      fail(db_, "prepare");
    }
    statements_.emplace(sql, stmt);
    return stmt;
  }

  sqlite3* db() const { return db_; }

  // Statements from here on stop with StorageTimeout past the deadline (none: never). Installs
  // the progress handler that watches it on first use.
  void set_deadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (deadline && !watching_) {
      sqlite3_progress_handler(db_, 1000, &SqliteConnection::past_deadline, this);
      watching_ = true;
    }
    deadline_ = deadline.value_or(std::chrono::steady_clock::time_point::max());
  }

 private:
  static int past_deadline(void* self) {
    return std::chrono::steady_clock::now() > static_cast<SqliteConnection*>(self)->deadline_ ? 1 : 0;
  }
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  bool watching_ = false;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

namespace {

// Runs one prepared statement: binds, steps row by row, and resets on every exit path.
class Statement {
 public:
  Statement(SqliteConnection& connection, const std::string& sql)
      : db_(connection.db()), stmt_(connection.prepare(sql)) {}
  ~Statement() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void bind(const std::vector<Bind>& binds) {
    for (std::size_t i = 0; i < binds.size(); ++i) {
      const int index = static_cast<int>(i + 1);
      int rc = SQLITE_OK;
      if (const auto* n = std::get_if<std::int64_t>(&binds[i])) {
        rc = sqlite3_bind_int64(stmt_, index, *n);
      } else if (const auto* d = std::get_if<double>(&binds[i])) {
        rc = sqlite3_bind_double(stmt_, index, *d);
      } else {
        const auto& s = std::get<std::string>(binds[i]);
        rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      }
      if (rc != SQLITE_OK) fail(db_, "bind");
    }
  }

  // True while a row is available.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "step");
  }

  std::string text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int n = sqlite3_column_bytes(stmt_, column);
    return p != nullptr ? std::string(p, static_cast<std::size_t>(n)) : std::string();
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  sqlite3_stmt* raw() const { return stmt_; }

  SortKey sort_key(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
      case SQLITE_INTEGER: return static_cast<long double>(sqlite3_column_int64(stmt_, column));
      case SQLITE_FLOAT: return static_cast<long double>(sqlite3_column_double(stmt_, column));
      case SQLITE_TEXT: return text(column);
      default: return std::monostate{};
    }
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

// Translates a query into SQL text and its parameters.
class SqlBuilder {
 public:
  explicit SqlBuilder(const std::vector<std::string>& indexed_members) : indexed_(indexed_members) {}

  // The sort key of a member: its number or string value, NULL for anything else.
  std::string key(const std::string& member) {
    if (member == "objectId") return "object_id";
    if (member == "createDate") return "create_date";
    if (member == "updateDate") return "update_date";
    const std::string p = path(member);
    return "(CASE json_type(data," + p + ") WHEN 'integer' THEN json_extract(data," + p +
           ") WHEN 'real' THEN json_extract(data," + p + ") WHEN 'text' THEN json_extract(data," + p + ") END)";
  }

  std::string where(const Query& q) {
    std::string sql = "class = " + bind(q.class_name);
    for (const auto& condition : q.where) {
      for (const auto& predicate : condition.predicates) {
        sql += " AND " + predicate_sql(condition.member, predicate);
      }
    }
    return sql;
  }

  std::string order(const Query& q) {
    if (q.order.empty()) return "create_date DESC, id DESC";
    std::string sql;
    for (const auto& k : q.order) {
      sql += key(k.member) + (k.descending ? " DESC, " : " ASC, ");
    }
    sql += q.order.back().descending ? "id DESC" : "id ASC";
    return sql;
  }

  std::string bind(Bind value) {
    binds_.push_back(std::move(value));
    return "?" + std::to_string(binds_.size());
  }

  const std::vector<Bind>& binds() const { return binds_; }

 private:
  // A literal path for a configured member (so that the expression matches its index), a
  // bound one for any other.
  std::string path(const std::string& member) {
    if (std::binary_search(indexed_.begin(), indexed_.end(), member)) return "'$." + member + "'";
    if (auto it = paths_.find(member); it != paths_.end()) return it->second;
    std::string placeholder = bind("$." + member);
    paths_.emplace(member, placeholder);
    return placeholder;
  }

  std::string type_of(const std::string& member) { return "json_type(data," + path(member) + ")"; }

  static bool is_builtin(const std::string& member) { return is_builtin_member(member); }

  std::string bind_json_scalar(const nlohmann::json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return bind(v.get<std::int64_t>());
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(INT64_MAX)) return bind(static_cast<std::int64_t>(u));
      return bind(static_cast<double>(u));
    }
    if (v.is_number()) return bind(v.get<double>());
    return bind(v.get<std::string>());
  }

  std::string equals(const std::string& member, const nlohmann::json& v) {
    if (is_builtin(member)) return v.is_string() ? key(member) + " = " + bind(v.get<std::string>()) : "0";
    if (v.is_number() || v.is_string()) return key(member) + " = " + bind_json_scalar(v);
    if (v.is_boolean()) return type_of(member) + (v.get<bool>() ? " = 'true'" : " = 'false'");
    if (v.is_null()) return type_of(member) + " = 'null'";
    // Arrays and objects: the same JSON value, compared in the compact form both sides share.
    const std::string kind = v.is_array() ? "'array'" : "'object'";
    return "(" + type_of(member) + " = " + kind + " AND json_extract(data," + path(member) + ") = " +
           bind(v.dump()) + ")";
  }

  // Every kind of value goes into one IN list of its own, so that the expression stays shallow
  // however long the list (SQLite refuses expressions nested 1000 deep, as OR chains are).
  std::string in_list(const std::string& member, const nlohmann::json& list) {
    std::vector<const nlohmann::json*> scalars, composites;
    std::vector<std::string> kinds;  // json_type names of true, false and null
    for (const auto& v : list) {
      if (v.is_number() || v.is_string()) {
        scalars.push_back(&v);
      } else if (v.is_boolean()) {
        kinds.push_back(v.get<bool>() ? "'true'" : "'false'");
      } else if (v.is_null()) {
        kinds.push_back("'null'");
      } else {
        composites.push_back(&v);
      }
    }
    if (is_builtin(member)) {
      std::string sql = key(member) + " IN (";
      bool first = true;
      for (const auto* v : scalars) {
        if (!v->is_string()) continue;
        sql += (first ? "" : ",") + bind(v->get<std::string>());
        first = false;
      }
      return first ? "0" : sql + ")";
    }
    std::vector<std::string> terms;
    if (!scalars.empty()) {
      std::string sql = key(member) + " IN (";
      for (std::size_t i = 0; i < scalars.size(); ++i) sql += (i ? "," : "") + bind_json_scalar(*scalars[i]);
      terms.push_back(sql + ")");
    }
    if (!kinds.empty()) {
      std::string sql = type_of(member) + " IN (";
      for (std::size_t i = 0; i < kinds.size(); ++i) sql += (i ? "," : "") + kinds[i];
      terms.push_back(sql + ")");
    }
    if (!composites.empty()) {
      std::string sql = "(" + type_of(member) + " IN ('array','object') AND json_extract(data," + path(member) + ") IN (";
      for (std::size_t i = 0; i < composites.size(); ++i) sql += (i ? "," : "") + bind(composites[i]->dump());
      terms.push_back(sql + "))");
    }
    if (terms.empty()) return "0";
    std::string sql = "(";
    for (std::size_t i = 0; i < terms.size(); ++i) sql += (i ? " OR " : "") + terms[i];
    return sql + ")";
  }

  std::string range(const std::string& member, const char* op, bool upward, const nlohmann::json& v) {
    const std::string k = key(member);
    if (is_builtin(member)) return v.is_string() ? k + op + bind(v.get<std::string>()) : "0";
    if (v.is_number()) {
      // Numbers sort below every string: bound the range above by the smallest string.
      return upward ? "(" + k + op + bind_json_scalar(v) + " AND " + k + " < '')" : k + op + bind_json_scalar(v);
    }
    return upward ? k + op + bind_json_scalar(v) : "(" + k + op + bind_json_scalar(v) + " AND " + k + " >= '')";
  }

  std::string predicate_sql(const std::string& member, const Predicate& p) {
    switch (p.op) {
      case Op::eq: return equals(member, p.operand);
      case Op::ne: return "coalesce(" + equals(member, p.operand) + ", 0) = 0";
      case Op::gt: return range(member, " > ", true, p.operand);
      case Op::gte: return range(member, " >= ", true, p.operand);
      case Op::lt: return range(member, " < ", false, p.operand);
      case Op::lte: return range(member, " <= ", false, p.operand);
      case Op::in: return in_list(member, p.operand);
      case Op::nin: return "coalesce(" + in_list(member, p.operand) + ", 0) = 0";
      case Op::exists:
        if (is_builtin(member)) return p.operand.get<bool>() ? "1" : "0";
        return type_of(member) + (p.operand.get<bool>() ? " IS NOT NULL" : " IS NULL");
    }
    return "0";
  }

  const std::vector<std::string>& indexed_;
  std::unordered_map<std::string, std::string> paths_;
  std::vector<Bind> binds_;
};

std::string find_sql(SqlBuilder& b, const Query& q, const std::string& from) {
  std::string sql = "SELECT object_id, create_date, update_date, data FROM " + from + " WHERE " + b.where(q);
  sql += " ORDER BY " + b.order(q);
  sql += " LIMIT " + b.bind(q.limit) + " OFFSET " + b.bind(q.skip);
  return sql;
}

std::string_view column_view(sqlite3_stmt* stmt, int column) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  const int n = sqlite3_column_bytes(stmt, column);
  return p != nullptr ? std::string_view(p, static_cast<std::size_t>(n)) : std::string_view();
}

StoredObject read_object(const Statement& s, const std::string& class_name) {
  return StoredObject{class_name, s.text(0), s.text(1), s.text(2), s.text(3)};
}

void run_find(SqliteConnection& c, const std::vector<std::string>& indexed, const Query& q, const std::string& from,
              const ObjectVisitor& visit) {
  SqlBuilder b(indexed);
  const std::string sql = find_sql(b, q, from);
  Statement s(c, sql);
  s.bind(b.binds());
  while (s.step()) {
    visit(ObjectView{column_view(s.raw(), 0), column_view(s.raw(), 1), column_view(s.raw(), 2), column_view(s.raw(), 3)});
  }
}

std::optional<StoredObject> run_get(SqliteConnection& c, const std::string& class_name, const std::string& id) {
  Statement s(c, "SELECT object_id, create_date, update_date, data FROM objects WHERE class = ?1 AND object_id = ?2");
  s.bind({class_name, id});
  if (!s.step()) return std::nullopt;
  return read_object(s, class_name);
}

}  // namespace

// The connection of the one writer, held for the whole transaction.
class SqliteWriteTransaction final : public WriteTransaction {
 public:
  SqliteWriteTransaction(SqliteStorage& storage, std::unique_lock<std::mutex> lock, SoleBulkLoad sole)
      : storage_(storage), lock_(std::move(lock)), c_(*storage.writer_), sole_(sole) {
    if (sole_ && sole_->rollback_journal && storage_.options_.wal) {
      // Pages new to the file need no journal: the rows go once, straight into the file,
      // rather than into the log and again into the file at the checkpoint.
      Statement s(c_, "PRAGMA journal_mode=DELETE");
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
    Statement s(c_,
                "INSERT INTO objects(class, object_id, create_date, update_date, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                "ON CONFLICT(class, object_id) DO NOTHING");
    // The texts outlive the step, so SQLite may read them in place instead of copying.
    sqlite3_stmt* raw = s.raw();
    int index = 0;
    for (const std::string* text : {&o.class_name, &o.object_id, &o.create_date, &o.update_date, &o.members}) {
      if (sqlite3_bind_text64(raw, ++index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK) {
        fail(c_.db(), "bind");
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
      Statement s(c_, "SELECT coalesce(max(id) - min(id) + 1, 0) FROM objects");
      s.step();
      rows_before_ = std::max<std::int64_t>(s.integer(0) - rows, 0);
    }
    if (rows < kBulkMinimumRows || rows * kBulkShareOfTable < rows_before_) return;
    for (const auto& [members, name] : storage_.index_names_) {
      Statement s(c_, "SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = ?1");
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
    Statement s(c_, "UPDATE objects SET update_date = ?1, data = ?2 WHERE class = ?3 AND object_id = ?4");
    s.bind({o.update_date, o.members, o.class_name, o.object_id});
    s.step();
    if (sqlite3_changes(c_.db()) != 1) throw std::runtime_error("SQLite update found no object");
  }

  bool remove(const std::string& class_name, const std::string& object_id) override {
    Statement s(c_, "DELETE FROM objects WHERE class = ?1 AND object_id = ?2");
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
    Statement s(c_, "PRAGMA journal_mode=WAL");
    if (!s.step() || s.text(0) != "wal") throw std::runtime_error("SQLite: the journal stayed out of WAL");
    journal_left_wal_ = false;
  }
  void end_bulk_cache() {
    if (!bulk_cache_) return;
    bulk_cache_ = false;
    set_cache_kib(kWriterCacheKiB);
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

// A reader connection borrowed from the pool for one call.
class SqliteStorage::ReaderLease {
 public:
  ReaderLease(SqliteStorage& storage, std::unique_ptr<SqliteConnection> c) : storage_(storage), c_(std::move(c)) {}
  ~ReaderLease() {
    if (c_) storage_.release_reader(std::move(c_));
  }
  ReaderLease(ReaderLease&&) = default;
  SqliteConnection& operator*() const { return *c_; }

 private:
  SqliteStorage& storage_;
  std::unique_ptr<SqliteConnection> c_;
};

std::vector<std::vector<std::string>> default_sqlite_indexes() {
  std::vector<std::vector<std::string>> indexes;
  for (int k = 1; k <= 7; ++k) {
    indexes.push_back({"day" + std::to_string(k), "score" + std::to_string(k)});
  }
  indexes.push_back({"name"});
  return indexes;
}

namespace {
// SQLite counts every allocation under one process-wide mutex unless told not to; with
// several readers at work that mutex is the bottleneck. This must precede any other use of
// SQLite in the process; if something else came first, SQLite refuses and nothing changes.
void configure_sqlite_once() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}
}  // namespace

SqliteStorage::SqliteStorage(const std::filesystem::path& file, SqliteOptions options)
    : file_(file), options_(std::move(options)) {
  configure_sqlite_once();
  indexed_members_ = indexed_members(options_.indexes);

  writer_ = open_connection(true);
  SqliteConnection& w = *writer_;
  {
    Statement s(w, "PRAGMA user_version");
    s.step();
    if (s.integer(0) > kSchemaVersion) {
      throw std::runtime_error(file.string() + " was written by a newer version of the server");
    }
  }
  w.exec(options_.wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
  w.exec(
      "CREATE TABLE IF NOT EXISTS objects("
      " id INTEGER PRIMARY KEY,"
      " class TEXT NOT NULL,"
      " object_id TEXT NOT NULL,"
      " create_date TEXT NOT NULL,"
      " update_date TEXT NOT NULL,"
      " data TEXT NOT NULL,"
      " UNIQUE(class, object_id))");
  w.exec("CREATE INDEX IF NOT EXISTS objects_by_create_date ON objects(class, create_date)");
  SqlBuilder b(indexed_members_);
  for (const auto& index : options_.indexes) {
    std::string name = "objects_by";
    std::string columns = "class";
    for (const auto& member : index) {
      name += "_" + member;
      columns += ", " + b.key(member);
    }
    w.exec("CREATE INDEX IF NOT EXISTS " + name + " ON objects(" + columns + ")");
    index_names_.emplace_back(index, name);
  }
  w.exec("PRAGMA user_version=" + std::to_string(kSchemaVersion));
  // Start from an empty log, so that reads go straight to the database file. Busy (another
  // process reading) is fine: the log is then folded in later as usual.
  if (options_.wal) sqlite3_exec(w.db(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

SqliteStorage::~SqliteStorage() = default;

std::unique_ptr<SqliteConnection> SqliteStorage::open_connection(bool writer) const {
  const int flags = writer ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  auto c = std::make_unique<SqliteConnection>(file_, flags);
  sqlite3_busy_timeout(c->db(), options_.busy_timeout_ms);
  // Commits reach the disk before they are answered; WAL keeps readers off the writer's way.
  c->exec("PRAGMA synchronous=FULL");
  if (writer) {
    // Files for the writer's temporary data (unlinked at once, readable by this process
    // only): only then does SQLite's sorter pack its rows and sort on worker threads, which
    // rebuilding an index after a bulk load relies on.
    c->exec("PRAGMA temp_store=FILE");
    const unsigned hardware = std::thread::hardware_concurrency();
    c->exec("PRAGMA threads=" + std::to_string(std::min(hardware > 1 ? hardware - 1 : 0u, 4u)));
  } else {
    c->exec("PRAGMA temp_store=MEMORY");
  }
  // Readers take their pages from the memory map; the writer keeps more pages of its own.
  c->exec(writer ? "PRAGMA cache_size=-" + std::to_string(kWriterCacheKiB) : std::string("PRAGMA cache_size=-8192"));
  c->exec("PRAGMA mmap_size=" + std::to_string(options_.mmap_bytes));
  if (!writer) c->exec("PRAGMA query_only=1");
  if (writer && options_.max_page_count > 0) c->exec("PRAGMA max_page_count=" + std::to_string(options_.max_page_count));
  return c;
}

namespace {
// A query's time budget on a reader connection, for the length of one call.
class Budget {
 public:
  Budget(SqliteConnection& c, std::chrono::milliseconds budget) : c_(c) {
    if (budget.count() > 0) c_.set_deadline(std::chrono::steady_clock::now() + budget);
  }
  ~Budget() { c_.set_deadline(std::nullopt); }
  Budget(const Budget&) = delete;
  Budget& operator=(const Budget&) = delete;

 private:
  SqliteConnection& c_;
};
}  // namespace

SqliteStorage::ReaderLease SqliteStorage::acquire_reader() {
  {
    std::lock_guard lock(readers_mutex_);
    if (!idle_readers_.empty()) {
      auto c = std::move(idle_readers_.back());
      idle_readers_.pop_back();
      return ReaderLease(*this, std::move(c));
    }
  }
  return ReaderLease(*this, open_connection(false));
}

void SqliteStorage::release_reader(std::unique_ptr<SqliteConnection> connection) {
  std::lock_guard lock(readers_mutex_);
  if (idle_readers_.size() < options_.max_idle_readers) idle_readers_.push_back(std::move(connection));
}

std::unique_ptr<WriteTransaction> SqliteStorage::begin_write() {
  std::unique_lock lock(writer_mutex_);
  return std::make_unique<SqliteWriteTransaction>(*this, std::move(lock), std::nullopt);
}

std::unique_ptr<WriteTransaction> SqliteStorage::begin_sole_bulk_load(SoleBulkLoadOptions options) {
  std::unique_lock lock(writer_mutex_);
  return std::make_unique<SqliteWriteTransaction>(*this, std::move(lock), options);
}

std::optional<StoredObject> SqliteStorage::get(const std::string& class_name, const std::string& object_id) {
  auto lease = acquire_reader();
  return run_get(*lease, class_name, object_id);
}

void SqliteStorage::find(const Query& query, const ObjectVisitor& visit) {
  auto lease = acquire_reader();
  const Budget budget(*lease, options_.query_budget);
  run_find(*lease, indexed_members_, query, from_clause(query), visit);
}

// SQLite cannot know how many objects a condition matches when it compares an index that
// filters with one that already yields the requested order; without statistics it favours
// filtering and sorting every match, which for a common condition and a small page is the
// slow choice by far. With the caller's count at hand: when walking the order's index reaches
// the page after fewer rows than there are matches to sort, walk that index.
std::string SqliteStorage::from_clause(const Query& q) const {
  if (!q.hint || q.where.empty()) return "objects";
  const std::string* index = nullptr;
  static const std::string by_create_date = "objects_by_create_date";
  if (q.order.empty()) {
    index = &by_create_date;
  } else {
    const bool descending = q.order.front().descending;
    std::vector<std::string> keys;
    for (const auto& k : q.order) {
      if (k.descending != descending) return "objects";
      keys.push_back(k.member);
    }
    if (keys == std::vector<std::string>{"createDate"}) index = &by_create_date;
    for (const auto& [members, name] : index_names_) {
      if (members == keys) index = &name;
    }
  }
  if (index == nullptr) return "objects";
  const double matches = static_cast<double>(std::max<std::int64_t>(q.hint->matches, 1));
  const double wanted = static_cast<double>(q.limit) + static_cast<double>(q.skip);
  const double walked = wanted * static_cast<double>(q.hint->class_size) / matches;
  return walked < matches ? "objects INDEXED BY " + *index : "objects";
}

std::int64_t SqliteStorage::count(const Query& query) {
  auto lease = acquire_reader();
  const Budget budget(*lease, options_.query_budget);
  SqlBuilder b(indexed_members_);
  const std::string sql = "SELECT count(*) FROM objects WHERE " + b.where(query);
  Statement s(*lease, sql);
  s.bind(b.binds());
  s.step();
  return s.integer(0);
}

std::map<std::string, std::int64_t> SqliteStorage::class_counts() {
  auto lease = acquire_reader();
  Statement s(*lease, "SELECT class, count(*) FROM objects GROUP BY class");
  std::map<std::string, std::int64_t> counts;
  while (s.step()) counts[s.text(0)] = s.integer(1);
  return counts;
}

void SqliteStorage::scan_sort_keys(const std::string& class_name, const std::vector<std::string>& members,
                                   std::size_t parts,
                                   const std::function<void(std::size_t, std::span<const SortKey>)>& visit) {
  std::int64_t low = 0, high = -1;
  {
    auto lease = acquire_reader();
    Statement s(*lease, "SELECT min(id), max(id) FROM objects");
    if (s.step() && sqlite3_column_type(s.raw(), 0) != SQLITE_NULL) {
      low = s.integer(0);
      high = s.integer(1);
    }
  }
  parts = std::clamp<std::size_t>(parts, 1, 64);

  // One json_extract with every path reads each object's JSON once and hands the values over
  // as a JSON array, types intact; two paths at least, or SQLite returns the bare value.
  std::vector<Bind> binds = {class_name, std::int64_t{0}, std::int64_t{0}};
  std::string sql = "SELECT json_extract(data";
  for (std::size_t i = 0; i < std::max<std::size_t>(members.size(), 2); ++i) {
    binds.emplace_back("$." + (members.empty() ? std::string("_") : members[std::min(i, members.size() - 1)]));
    sql += ", ?" + std::to_string(binds.size());
  }
  sql += ") FROM objects WHERE class = ?1 AND id BETWEEN ?2 AND ?3";

  scan_id_range_in_parts(low, high, parts, [&](std::size_t part, std::int64_t first, std::int64_t last) {
    auto lease = acquire_reader();
    std::vector<Bind> part_binds = binds;
    part_binds[1] = first;
    part_binds[2] = last;
    Statement s(*lease, sql);
    s.bind(part_binds);
    std::vector<SortKey> row(members.size());
    while (s.step()) {
      const auto text = column_view(s.raw(), 0);
      const auto values = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
      for (std::size_t i = 0; i < members.size(); ++i) {
        row[i] = values.is_array() && i < values.size() ? sort_key_of(values[i]) : SortKey{};
      }
      visit(part, row);
    }
  });
}

std::string SqliteStorage::explain(const Query& query) {
  auto lease = acquire_reader();
  SqlBuilder b(indexed_members_);
  const std::string sql = "EXPLAIN QUERY PLAN " + find_sql(b, query, from_clause(query));
  Statement s(*lease, sql);
  s.bind(b.binds());
  std::string plan;
  while (s.step()) plan += s.text(3) + "\n";
  return plan;
}

}  // namespace server
