/*
 * Sets up the objects table and its indexes under a cross-process advisory lock, then shares
 * connections between readers and writers. A read borrows a connection through a lease, has PgSql
 * build text and parameters, runs them and hands the connection back when the lease ends. A write
 * transaction instead takes one of a fixed set of writer slots and keeps that slot's mutex.
 * Snapshot scans and change following are handed on to functions that get this storage as an
 * argument.
 */
#include "server/store/postgres_storage.h"

#include "server/store/postgres_connection.h"
#include "server/store/postgres_follower.h"
#include "server/store/postgres_sql.h"
#include "server/store/postgres_write_transaction.h"

#include <stdexcept>

namespace server {

namespace {

constexpr int kSchemaVersion = 1;
// Serialises schema changes of processes that start together.
constexpr const char* kSchemaLock = "SELECT pg_advisory_lock(2024050112)";
constexpr const char* kSchemaUnlock = "SELECT pg_advisory_unlock(2024050112)";

}  // namespace

// Copies out only the five listed options, so a password or any other setting never reaches the
// result. For "host=db password=x port=5432" the answer is "host=db port=5432".
std::string describe_conninfo(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (options == nullptr) {
    PQfreemem(error);
    return "(an unreadable connection string)";
  }
  std::string out;
  for (auto* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr || *o->val == '\0') continue;
    const std::string_view key = o->keyword;
    if (key != "host" && key != "hostaddr" && key != "port" && key != "dbname" && key != "user") continue;
    out += (out.empty() ? "" : " ") + std::string(key) + "=" + o->val;
  }
  PQconninfoFree(options);
  return out.empty() ? "(libpq defaults)" : out;
}

void check_conninfo(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (options == nullptr) {
    // Copied before PQfreemem releases the text; libpq leaves the error null when it ran out of
    // memory.
    std::string message = error != nullptr ? trimmed_message(error) : "out of memory";
    PQfreemem(error);
    throw std::invalid_argument("not a PostgreSQL connection string: " + message);
  }
  bool has_password = false;
  for (auto* o = options; o->keyword != nullptr; ++o) {
    // PQconninfoParse fills in only what the string itself sets, so a password from PGPASSWORD
    // does not count here. The finding is kept in a flag so that the options are freed before the
    // throw.
    if (std::string_view(o->keyword) == "password" && o->val != nullptr && *o->val != '\0') has_password = true;
  }
  PQconninfoFree(options);
  if (has_password) {
    throw std::invalid_argument(
        "the connection string carries a password, which other users can read on the command line; "
        "put it in PGPASSWORD or in a password file (PGPASSFILE or ~/.pgpass) instead");
  }
}

// Holds one reader connection for the length of a call and returns it on every way out, exceptions
// included. A moved-from lease holds null and returns nothing.
class PostgresStorage::ReaderLease {
 public:
  ReaderLease(PostgresStorage& storage, std::unique_ptr<PgConnection> c) : storage_(storage), c_(std::move(c)) {}
  ~ReaderLease() {
    if (c_) storage_.release_reader(std::move(c_));
  }
  ReaderLease(ReaderLease&&) = default;
  PgConnection& operator*() const { return *c_; }
  PgConnection* operator->() const { return c_.get(); }

 private:
  PostgresStorage& storage_;
  std::unique_ptr<PgConnection> c_;
};

PostgresStorage::PostgresStorage(PostgresOptions options) : options_(std::move(options)) {
  check_conninfo(options_.conninfo);
  indexed_members_ = indexed_members(options_.indexes);

  // begin_write takes its slot number modulo the number of writers, so zero must be refused here.
  if (options_.writers == 0) throw std::invalid_argument("PostgreSQL storage needs at least one writer");
  // Slots live on the heap because a mutex cannot be moved. Only the first is connected here; the
  // others stay null until a write transaction opens them.
  for (std::size_t i = 0; i < options_.writers; ++i) writers_.push_back(std::make_unique<WriterSlot>());
  writers_[0]->connection = connect();
  PgConnection& w = *writers_[0]->connection;
  // The lock belongs to the session, not to a transaction, so it spans the separate statements
  // below. Another process starting now waits here, on a connection that has no statement budget
  // yet.
  w.exec(kSchemaLock);
  try {
    w.exec("CREATE TABLE IF NOT EXISTS bongaro_schema(version integer NOT NULL)");
    auto r = w.exec("SELECT max(version) FROM bongaro_schema");
    // max() over an empty table still gives one row, holding null: a new database, which passes.
    if (!PQgetisnull(r.get(), 0, 0) && integer_at(r.get(), 0, 0) > kSchemaVersion) {
      throw std::runtime_error("the database was written by a newer version of the server");
    }
    w.exec(
        "CREATE TABLE IF NOT EXISTS objects("
        " id bigserial PRIMARY KEY,"
        " class text COLLATE \"C\" NOT NULL,"
        " object_id text COLLATE \"C\" NOT NULL,"
        " create_date text COLLATE \"C\" NOT NULL,"
        " update_date text COLLATE \"C\" NOT NULL,"
        " doc text NOT NULL,"
        " data jsonb NOT NULL,"
        " UNIQUE (class, object_id))");
    w.exec("CREATE INDEX IF NOT EXISTS objects_by_create_date ON objects(class, create_date, id)");
    PgSql b(indexed_members_);
    for (const auto& index : options_.indexes) {
      // An index definition cannot take parameters. Each member here is also in indexed_members_,
      // so PgSql writes its name as a literal.
      w.exec("CREATE INDEX IF NOT EXISTS " + index_name(index) + " ON objects(" + b.index_columns(index) + ")");
    }
    w.exec("INSERT INTO bongaro_schema SELECT " + std::to_string(kSchemaVersion) +
           " WHERE NOT EXISTS (SELECT 1 FROM bongaro_schema)");
  } catch (...) {
    // A failed statement does not release a session lock, so it is given up explicitly before the
    // error goes on.
    w.exec(kSchemaUnlock);
    throw;
  }
  w.exec(kSchemaUnlock);
  budget(w);  // building indexes above may take long; writes may not
}

PostgresStorage::~PostgresStorage() = default;

std::unique_ptr<PgConnection> PostgresStorage::connect(bool budgeted) const {
  std::vector<std::pair<std::string, std::string>> defaults;
  if (options_.connect_timeout_seconds > 0) defaults.emplace_back("connect_timeout", std::to_string(options_.connect_timeout_seconds));
  // With an idle time of 5, a silent peer is given up after about 5 + 3 * 2 = 11 seconds. Zero
  // adds none of these settings and leaves libpq's own defaults.
  if (options_.keepalives_idle_seconds > 0) {
    defaults.emplace_back("keepalives", "1");
    defaults.emplace_back("keepalives_idle", std::to_string(options_.keepalives_idle_seconds));
    defaults.emplace_back("keepalives_interval", "2");
    defaults.emplace_back("keepalives_count", "3");
  }
  if (options_.tcp_user_timeout.count() > 0) defaults.emplace_back("tcp_user_timeout", std::to_string(options_.tcp_user_timeout.count()));
  auto c = std::make_unique<PgConnection>(options_.conninfo, defaults);
  // Texts are UTF-8 whatever the database's default.
  c->exec("SET client_encoding = 'UTF8'");
  if (budgeted) budget(*c);
  return c;
}

// Sets two limits: at 5000 ms the server cancels the statement, and at 6000 ms the client stops
// waiting. Zero or less sets neither.
void PostgresStorage::budget(PgConnection& c) const {
  if (options_.statement_timeout.count() <= 0) return;
  c.exec("SET statement_timeout = " + std::to_string(options_.statement_timeout.count()));
  // PostgreSQL stops a statement at its budget; a database that answers nothing at all
  // (stopped, or its host gone) is given up a moment later.
  c.set_deadline(options_.statement_timeout + std::chrono::seconds(1));
}

PostgresStorage::ReaderLease PostgresStorage::acquire_reader() {
  {
    std::lock_guard lock(readers_mutex_);
    while (!idle_readers_.empty()) {
      // The connection returned last is taken first.
      auto c = std::move(idle_readers_.back());
      idle_readers_.pop_back();
      // One the database ended while it waited (a restart) is replaced, not used.
      if (c->still_open()) return ReaderLease(*this, std::move(c));
    }
  }
  // Connects after the mutex is released, so a slow connect does not hold up other readers.
  return ReaderLease(*this, connect(true));
}

void PostgresStorage::release_reader(std::unique_ptr<PgConnection> connection) {
  // A broken connection, or one beyond max_idle_readers, is closed by its unique_ptr instead of
  // being kept.
  if (connection->broken()) return;
  std::lock_guard lock(readers_mutex_);
  if (idle_readers_.size() < options_.max_idle_readers) idle_readers_.push_back(std::move(connection));
}

std::unique_ptr<WriteTransaction> PostgresStorage::begin_write() {
  // The counter only spreads the starting slots; the slot mutexes do the synchronising, so relaxed
  // order is enough. With two writers and start 3, slot 1 is tried first, then slot 0.
  const std::size_t start = next_writer_.fetch_add(1, std::memory_order_relaxed);
  for (std::size_t i = 0; i < writers_.size(); ++i) {
    WriterSlot& slot = *writers_[(start + i) % writers_.size()];
    std::unique_lock lock(slot.mutex, std::try_to_lock);
    // The connection goes by reference and may still be null: the transaction opens or replaces it
    // in the slot while it holds the lock.
    if (lock.owns_lock()) return begin_postgres_write(*this, slot.connection, std::move(lock));
  }
  // Every slot was busy, so this waits for the one it started with.
  WriterSlot& slot = *writers_[start % writers_.size()];
  std::unique_lock lock(slot.mutex);
  return begin_postgres_write(*this, slot.connection, std::move(lock));
}

std::optional<StoredObject> PostgresStorage::get(const std::string& class_name, const std::string& object_id) {
  auto lease = acquire_reader();
  auto r = lease->exec("SELECT object_id, create_date, update_date, doc FROM objects WHERE class = $1 AND object_id = $2",
                       {class_name, object_id});
  // At most one row can match, since (class, object_id) is unique.
  auto objects = stored_objects(r.get(), class_name);
  if (objects.empty()) return std::nullopt;
  return std::move(objects.front());
}

void PostgresStorage::find(const Query& query, const ObjectVisitor& visit) {
  auto lease = acquire_reader();
  PgSql b(indexed_members_);
  // Building the text also fills b's parameters, so it must be finished before params() is read.
  const std::string sql = find_sql(b, query);
  auto r = lease->exec(sql, b.params());
  visit_rows(r.get(), visit);
}

std::int64_t PostgresStorage::count(const Query& query) {
  auto lease = acquire_reader();
  PgSql b(indexed_members_);
  const std::string sql = "SELECT count(*) FROM objects WHERE " + b.where(query);
  auto r = lease->exec(sql, b.params());
  // count(*) without GROUP BY always answers one row, so row 0 exists even when nothing matches.
  return integer_at(r.get(), 0, 0);
}

std::map<std::string, std::int64_t> PostgresStorage::class_counts() {
  auto lease = acquire_reader();
  auto r = lease->exec("SELECT class, count(*) FROM objects GROUP BY class");
  std::map<std::string, std::int64_t> counts;
  // A class without objects forms no group and so is missing from the map, not listed as zero.
  for (int i = 0; i < PQntuples(r.get()); ++i) counts[std::string(value_at(r.get(), i, 0))] = integer_at(r.get(), i, 1);
  return counts;
}

void PostgresStorage::scan_sort_keys(const std::string& class_name, const std::vector<std::string>& members,
                                     std::size_t parts,
                                     const std::function<void(std::size_t, std::span<const SortKey>)>& visit) {
  scan_postgres_snapshot(*this, class_name, members, parts, visit);
}

std::unique_ptr<ChangeFollower> PostgresStorage::follow_changes(ChangeHandler handler) {
  return follow_postgres_changes(*this, std::move(handler));
}

std::string PostgresStorage::explain(const Query& query) {
  auto lease = acquire_reader();
  PgSql b(indexed_members_);
  // Uses the same text and parameters as find, so the plan is for that statement; plain EXPLAIN
  // does not run it. The plan comes back as one row per line.
  const std::string sql = "EXPLAIN " + find_sql(b, query);
  auto r = lease->exec(sql, b.params());
  std::string plan;
  for (int i = 0; i < PQntuples(r.get()); ++i) plan += std::string(value_at(r.get(), i, 0)) + "\n";
  return plan;
}

void PostgresStorage::analyze() {
  auto lease = acquire_reader();
  lease->exec("ANALYZE objects");
}

}  // namespace server
