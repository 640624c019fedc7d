#include "server/store/sqlite_storage.h"

#include "server/store/id_range_parts.h"
#include "server/store/sqlite_connection.h"
#include "server/store/sqlite_sql.h"
#include "server/store/sqlite_write_transaction.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace server {

namespace {
constexpr int kSchemaVersion = 1;
}  // namespace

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
    SqliteStatement s(w, "PRAGMA user_version");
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
  c->exec(writer ? "PRAGMA cache_size=-" + std::to_string(kSqliteWriterCacheKiB) : std::string("PRAGMA cache_size=-8192"));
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
  return begin_sqlite_write(*this, std::move(lock), std::nullopt);
}

std::unique_ptr<WriteTransaction> SqliteStorage::begin_sole_bulk_load(SoleBulkLoadOptions options) {
  std::unique_lock lock(writer_mutex_);
  return begin_sqlite_write(*this, std::move(lock), options);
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
  SqliteStatement s(*lease, sql);
  s.bind(b.binds());
  s.step();
  return s.integer(0);
}

std::map<std::string, std::int64_t> SqliteStorage::class_counts() {
  auto lease = acquire_reader();
  SqliteStatement s(*lease, "SELECT class, count(*) FROM objects GROUP BY class");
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
    SqliteStatement s(*lease, "SELECT min(id), max(id) FROM objects");
    if (s.step() && sqlite3_column_type(s.raw(), 0) != SQLITE_NULL) {
      low = s.integer(0);
      high = s.integer(1);
    }
  }
  parts = std::clamp<std::size_t>(parts, 1, 64);

  // One json_extract with every path reads each object's JSON once and hands the values over
  // as a JSON array, types intact; two paths at least, or SQLite returns the bare value.
  std::vector<SqliteBind> binds = {class_name, std::int64_t{0}, std::int64_t{0}};
  std::string sql = "SELECT json_extract(data";
  for (std::size_t i = 0; i < std::max<std::size_t>(members.size(), 2); ++i) {
    binds.emplace_back("$." + (members.empty() ? std::string("_") : members[std::min(i, members.size() - 1)]));
    sql += ", ?" + std::to_string(binds.size());
  }
  sql += ") FROM objects WHERE class = ?1 AND id BETWEEN ?2 AND ?3";

  scan_id_range_in_parts(low, high, parts, [&](std::size_t part, std::int64_t first, std::int64_t last) {
    auto lease = acquire_reader();
    std::vector<SqliteBind> part_binds = binds;
    part_binds[1] = first;
    part_binds[2] = last;
    SqliteStatement s(*lease, sql);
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
  SqliteStatement s(*lease, sql);
  s.bind(b.binds());
  std::string plan;
  while (s.step()) plan += s.text(3) + "\n";
  return plan;
}

}  // namespace server
