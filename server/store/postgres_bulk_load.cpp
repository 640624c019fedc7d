/*
 * Moves records in and out of PostgreSQL in bulk. Importing streams rows by COPY into a temporary
 * table; commit() then checks the ids there and copies everything into objects with one statement.
 * All of that is one transaction on a connection of its own, so an error before COMMIT leaves
 * objects as it was. Exporting reads a class through a cursor and passes it on as one JSON text
 * for each record.
 */
#include "server/store/postgres_bulk_load.h"

#include "server/store/postgres_connection.h"

#include <libpq-fe.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace server {

namespace {

// Rows are gathered to about 1 MiB for each send, rather than one libpq call a row; the last row
// may take the buffer past it.
constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

// A field of COPY's text format.
void append_field(std::string& out, std::string_view text) {
  // In this format a tab separates fields, a newline ends the row and a backslash starts an
  // escape. Were backslashes not doubled, COPY would turn the \n inside a JSON string into a real
  // line break and spoil the document.
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

// A write transaction that stays in COPY mode from construction until commit(). The connection
// takes no other statement in that state, which is why reads, replacements and savepoints are
// refused.
class PgCopyLoad final : public WriteTransaction {
 public:
  explicit PgCopyLoad(const std::string& conninfo) : connection_(PQconnectdb(conninfo.c_str()), PQfinish) {
    c_ = connection_.get();
    if (c_ == nullptr || PQstatus(c_) != CONNECTION_OK) {
      throw std::runtime_error("cannot connect to PostgreSQL: " +
                               (c_ != nullptr ? trimmed_message(PQerrorMessage(c_)) : std::string("out of memory")));
    }
    exec("BEGIN");
    exec("CREATE TEMP TABLE bongaro_load(n bigint NOT NULL, class text COLLATE \"C\" NOT NULL, object_id text COLLATE "
         "\"C\" NOT NULL, create_date text NOT NULL, update_date text NOT NULL, doc text NOT NULL) ON COMMIT DROP");
    // Not through exec(), which would take PGRES_COPY_IN for a failure.
    PGresult* r = PQexec(c_, "COPY bongaro_load FROM STDIN");
    const bool copying = PQresultStatus(r) == PGRES_COPY_IN;
    PQclear(r);
    if (!copying) fail("COPY");
  }
  ~PgCopyLoad() override = default;  // uncommitted: the server rolls back as the connection ends
  PgCopyLoad(const PgCopyLoad&) = delete;
  PgCopyLoad& operator=(const PgCopyLoad&) = delete;

  bool insert(const StoredObject& o) override {
    // The row number becomes column n, by which commit() restores the order of the inserts.
    buffer_ += std::to_string(rows_++);
    for (std::string_view field : {std::string_view(o.class_name), std::string_view(o.object_id),
                                   std::string_view(o.create_date), std::string_view(o.update_date),
                                   std::string_view(o.members)}) {
      buffer_ += '\t';
      append_field(buffer_, field);
    }
    buffer_ += '\n';
    if (buffer_.size() >= kCopyChunk) send();
    return true;  // ids are checked at commit, all at once
  }

  std::optional<StoredObject> get(const std::string&, const std::string&) override { only_inserts(); }
  void replace(const StoredObject&) override { only_inserts(); }
  bool remove(const std::string&, const std::string&) override { only_inserts(); }
  std::vector<StoredObject> find(const Query&) override { only_inserts(); }
  void savepoint() override { only_inserts(); }
  void release_savepoint() override { only_inserts(); }
  void rollback_to_savepoint() override { only_inserts(); }

  void commit() override {
    send();
    if (PQputCopyEnd(c_, nullptr) != 1) fail("COPY");
    // The message is copied before PQclear frees the result it belongs to. libpq then wants
    // results fetched until null before it accepts another command.
    PGresult* r = PQgetResult(c_);
    const bool copied = PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string why = trimmed_message(PQresultErrorMessage(r));
    PQclear(r);
    while ((r = PQgetResult(c_)) != nullptr) PQclear(r);
    if (!copied) throw std::runtime_error("PostgreSQL COPY: " + why + "; nothing was imported");
    // Autovacuum does not reach temporary tables, so without this the planner would have no
    // statistics for the checks and the insert below.
    exec("ANALYZE bongaro_load");
    // The first query finds an id that objects already holds for the class, the second an id
    // loaded twice. One example is enough for the message.
    for (const char* sql :
         {"SELECT l.object_id FROM bongaro_load l JOIN objects o ON o.class = l.class AND o.object_id = l.object_id "
          "LIMIT 1",
          "SELECT object_id FROM bongaro_load GROUP BY class, object_id HAVING count(*) > 1 LIMIT 1"}) {
      const auto taken = exec(sql);
      const bool any = PQntuples(taken.get()) > 0;
      const std::string id = any ? PQgetvalue(taken.get(), 0, 0) : "";
      if (any) {
        throw std::runtime_error("objectId " + id + " is in the class already, or twice in the file; nothing was imported");
      }
    }
    // Into an empty table (a move from another store), the member indexes are built once at
    // the end rather than kept up row by row: several times faster. The table is locked until
    // commit then, which costs nobody anything while it holds nothing.
    std::vector<std::string> rebuild;
    if (empty_table()) {
      exec("LOCK TABLE objects IN ACCESS EXCLUSIVE MODE");
      // Asked again under the lock, because another transaction may have committed rows between
      // the first look and the lock.
      if (empty_table()) {
        // Indexes that back a constraint, such as a primary key, are left out: DROP INDEX refuses
        // those.
        const auto indexes = exec(
            "SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema() AND tablename = 'objects' "
            "AND indexname NOT IN (SELECT conname FROM pg_constraint WHERE conrelid = 'objects'::regclass)");
        for (int i = 0; i < PQntuples(indexes.get()); ++i) {
          // The definition is saved before the drop, as it is the statement that builds the index
          // again. If anything fails later, the rollback brings the dropped indexes back.
          rebuild.emplace_back(PQgetvalue(indexes.get(), i, 1));
          exec(("DROP INDEX " + quoted(PQgetvalue(indexes.get(), i, 0))).c_str());
        }
      }
    }
    // The document goes in twice, as its exact text and as jsonb. Text that jsonb does not accept
    // fails the statement and with it the whole load.
    exec("INSERT INTO objects(class, object_id, create_date, update_date, doc, data) "
                 "SELECT class, object_id, create_date, update_date, doc, doc::jsonb FROM bongaro_load ORDER BY n");
    // SET LOCAL lasts until the transaction ends, and only the index builds below need the memory.
    if (!rebuild.empty()) exec("SET LOCAL maintenance_work_mem = '1GB'");
    for (const auto& index : rebuild) exec(index.c_str());
    // Every follower rebuilds: the announcement of a change too large to announce.
    exec("SELECT pg_notify('bongaro_changes', '{\"i\":0,\"n\":1,\"r\":1,\"x\":' || pg_current_xact_id()::text || '}')");
    // PostgreSQL delivers the notification at commit, so a listener hears of the load only once
    // its rows can be seen. The temporary table is dropped here too.
    exec("COMMIT");
    exec("ANALYZE objects");
  }

 private:
  bool empty_table() {
    // The result lives until the end of the full expression, so the view into it is still valid
    // when compared. Booleans arrive as "t" or "f".
    return std::string_view(PQgetvalue(exec("SELECT NOT EXISTS (SELECT 1 FROM objects)").get(), 0, 0)) == "t";
  }

  std::string quoted(const char* name) {
    char* q = PQescapeIdentifier(c_, name, std::strlen(name));
    if (q == nullptr) fail("quoting");
    // Copied first, since libpq allocated the quoted name and it has to go back through PQfreemem.
    std::string out(q);
    PQfreemem(q);
    return out;
  }

  [[noreturn]] static void only_inserts() { throw std::logic_error("a bulk load only inserts"); }

  [[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("PostgreSQL " + what + ": " + trimmed_message(PQerrorMessage(c_)) + "; nothing was imported");
  }

  using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

  Result exec(const char* sql) {
    Result r(PQexec(c_, sql), PQclear);
    // A null result, as when memory runs out, reads as PGRES_FATAL_ERROR and so takes the same
    // path as a refused statement.
    const auto status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      throw std::runtime_error("PostgreSQL: " + trimmed_message(PQresultErrorMessage(r.get())) + "; nothing was imported");
    }
    return r;
  }

  void send() {
    if (buffer_.empty()) return;
    if (PQputCopyData(c_, buffer_.data(), static_cast<int>(buffer_.size())) != 1) fail("COPY");
    buffer_.clear();
  }

  std::unique_ptr<PGconn, decltype(&PQfinish)> connection_;
  PGconn* c_ = nullptr;
  std::string buffer_;
  std::int64_t rows_ = 0;
};

}  // namespace

std::int64_t export_postgres_json_lines(const std::string& conninfo, const std::string& class_name,
                                        const std::function<void(std::string_view)>& line) {
  std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(conninfo.c_str()), PQfinish);
  PGconn* c = connection.get();
  if (c == nullptr || PQstatus(c) != CONNECTION_OK) {
    throw std::runtime_error("cannot connect to PostgreSQL: " +
                             (c != nullptr ? trimmed_message(PQerrorMessage(c)) : std::string("out of memory")));
  }
  const auto run = [c](const char* sql, int n, const char* const* params) {
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexecParams(c, sql, n, nullptr, params, nullptr, nullptr, 0),
                                                   PQclear);
    const auto status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      throw std::runtime_error("PostgreSQL: " + trimmed_message(PQresultErrorMessage(r.get())));
    }
    return r;
  };
  // Every fetch sees the table as of one moment, even while others write to it.
  run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", 0, nullptr);
  const char* params[] = {class_name.c_str()};
  // A cursor keeps at most 10000 rows in memory at a time instead of the whole class. Ordering by
  // id as well settles the order of records with equal dates.
  run("DECLARE bongaro_export NO SCROLL CURSOR FOR SELECT object_id, create_date, update_date, doc FROM objects "
      "WHERE class = $1 ORDER BY create_date, id",
      1, params);
  std::int64_t n = 0;
  std::string text;
  for (;;) {
    const auto r = run("FETCH 10000 FROM bongaro_export", 0, nullptr);
    const int rows = PQntuples(r.get());
    for (int i = 0; i < rows; ++i) {
      const auto at = [&](int column) {
        return std::string_view(PQgetvalue(r.get(), i, column), static_cast<std::size_t>(PQgetlength(r.get(), i, column)));
      };
      text.clear();
      append_object_json(text, ObjectView{at(0), at(1), at(2), at(3)});
      // The buffer is used again for the next record, so the callback must copy what it wants to
      // keep.
      line(text);
      ++n;
    }
    // The end shows as an empty fetch: 25000 records come as 10000, 10000, 5000 and then 0.
    if (rows == 0) break;
  }
  run("COMMIT", 0, nullptr);
  return n;
}

// Connects and opens the COPY at once, so a database that cannot be reached throws here and not at
// the first insert.
std::unique_ptr<WriteTransaction> begin_postgres_bulk_load(const std::string& conninfo) {
  return std::make_unique<PgCopyLoad>(conninfo);
}

}  // namespace server
