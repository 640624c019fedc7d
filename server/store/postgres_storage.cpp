#include "server/store/postgres_storage.h"
#include "server/base/repeated_log.h"
#include "server/store/id_range_parts.h"

#include <libpq-fe.h>
#include <spdlog/spdlog.h>

#include <poll.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace server {

namespace {

constexpr int kSchemaVersion = 1;
constexpr std::size_t kMaxCachedStatements = 256;
constexpr const char* kChannel = "bongaro_changes";
// PostgreSQL refuses NOTIFY payloads of 8000 bytes and more.
constexpr std::size_t kMaxPayload = 7900;
// Serialises schema changes of processes that start together.
constexpr const char* kSchemaLock = "SELECT pg_advisory_lock(2024050112)";
constexpr const char* kSchemaUnlock = "SELECT pg_advisory_unlock(2024050112)";

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string trimmed(const char* text) {
  std::string s = text != nullptr ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

// One connection with its prepared statements, used by one thread at a time.
class PgConnection {
 public:
  // The defaults come before the connection string, which overrides what it names.
  PgConnection(const std::string& conninfo, const std::vector<std::pair<std::string, std::string>>& defaults) {
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : defaults) {
      keys.push_back(k.c_str());
      values.push_back(v.c_str());
    }
    keys.push_back("dbname");
    values.push_back(conninfo.c_str());
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
    if (conn_ == nullptr) throw std::runtime_error("cannot connect to PostgreSQL: out of memory");
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string message = trimmed(PQerrorMessage(conn_));
      PQfinish(conn_);
      conn_ = nullptr;
      throw StorageUnavailable("cannot connect to PostgreSQL at " + describe_conninfo(conninfo) + ": " + message);
    }
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  }
  ~PgConnection() { PQfinish(conn_); }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  bool broken() const { return lost_ || PQstatus(conn_) != CONNECTION_OK; }
  PGconn* raw() const { return conn_; }

  // Waits at most this long for the answers to one call; 0: as long as it takes.
  void set_deadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }

  // Whether an idle connection still stands, without a round trip. An idle connection is
  // told nothing unasked but its end: a server that ends the session (a restart, an
  // administrator) sends why and closes the socket, so anything to read rules it out.
  bool still_open() const {
    if (broken()) return false;
    pollfd p{PQsocket(conn_), POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
  }

  // A statement without parameters.
  Result exec(const std::string& sql) {
    usable();
    if (deadline_.count() == 0) return check(Result(PQexec(conn_, sql.c_str())));
    if (PQsendQuery(conn_, sql.c_str()) != 1) return check(Result());
    return check(last_result(std::chrono::steady_clock::now() + deadline_));
  }

  // A statement with text parameters, prepared once per connection.
  Result exec(const std::string& sql, const std::vector<std::string>& params) {
    usable();
    const std::string& name = prepared(sql);
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p.c_str());
    if (deadline_.count() == 0) {
      return check(Result(PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                         nullptr, 0)));
    }
    if (PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0) != 1) {
      return check(Result());
    }
    return check(last_result(std::chrono::steady_clock::now() + deadline_));
  }

  // Statements sent ahead of the one whose result a caller wants, in the same round trip.
  struct Queued {
    std::string sql;
    std::vector<std::string> params;  // none: a command sent as text
  };

  // One of the queued statements failed: the statements after it did not run, and the
  // transaction they belong to cannot go on.
  struct QueuedFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  // Sends the queued statements (and empties the queue) and then this one in one round trip;
  // this one's result. Throws QueuedFailed when a queued statement failed.
  Result exec_after(std::vector<Queued>& queued, const std::string& sql, const std::vector<std::string>& params = {}) {
    usable();
    if (queued.empty()) return params.empty() ? exec(sql) : exec(sql, params);
    std::vector<Queued> wanted;
    wanted.push_back(Queued{sql, params});
    return std::move(exec_after(queued, std::move(wanted)).front());
  }

  // The same with several statements whose results the caller wants, in their order. The
  // first of them that failed throws; the ones after it did not run.
  std::vector<Result> exec_after(std::vector<Queued>& queued, std::vector<Queued> wanted) {
    usable();
    // Every name is prepared before the pipeline starts; none is dropped while it runs.
    if (statements_.size() + queued.size() + wanted.size() > kMaxCachedStatements) {
      exec("DEALLOCATE ALL");
      statements_.clear();
    }
    std::vector<Queued> sending = std::move(queued);
    queued.clear();
    const auto first_wanted = sending.size();
    for (auto& w : wanted) sending.push_back(std::move(w));
    const auto sent = sending.size();
    std::vector<const std::string*> names;
    for (const auto& q : sending) names.push_back(q.params.empty() ? nullptr : &prepared(q.sql));
    const auto until = std::chrono::steady_clock::now() + deadline_;

    bool ok = PQenterPipelineMode(conn_) == 1;
    for (std::size_t i = 0; ok && i < sent; ++i) {
      const auto& q = sending[i];
      if (names[i] == nullptr) {
        ok = PQsendQueryParams(conn_, q.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
      } else {
        std::vector<const char*> values;
        values.reserve(q.params.size());
        for (const auto& p : q.params) values.push_back(p.c_str());
        ok = PQsendQueryPrepared(conn_, names[i]->c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                 nullptr, 0) == 1;
      }
    }
    ok = ok && PQpipelineSync(conn_) == 1;
    std::vector<Result> results;
    if (ok) {
      // Each statement's result, then a null; the sync's own result at the end.
      while (results.size() < sent) {
        Result r(next_result(until));
        if (!r) break;
        while (PGresult* more = next_result(until)) PQclear(more);
        results.push_back(std::move(r));
      }
      while (PGresult* r = next_result(until)) {
        const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (sync) break;
      }
    }
    PQexitPipelineMode(conn_);
    for (std::size_t i = 0; i < first_wanted; ++i) {
      if (i < results.size() && succeeded(results[i].get())) continue;
      std::string message = "PostgreSQL: a statement sent ahead failed";
      try {
        check(i < results.size() ? std::move(results[i]) : Result());
      } catch (const std::exception& e) {
        message = e.what();
      }
      if (broken()) throw StorageUnavailable(message);
      throw QueuedFailed(message);
    }
    std::vector<Result> out;
    for (std::size_t i = first_wanted; i < sent; ++i) {
      out.push_back(check(i < results.size() ? std::move(results[i]) : Result()));
    }
    return out;
  }

 private:
  const std::string& prepared(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
      if (statements_.size() >= kMaxCachedStatements) {
        exec("DEALLOCATE ALL");
        statements_.clear();
      }
      std::string name = "s" + std::to_string(next_statement_++);
      if (deadline_.count() == 0) {
        check(Result(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr)));
      } else if (PQsendPrepare(conn_, name.c_str(), sql.c_str(), 0, nullptr) != 1) {
        check(Result());
      } else {
        check(last_result(std::chrono::steady_clock::now() + deadline_));
      }
      it = statements_.emplace(sql, std::move(name)).first;
    }
    return it->second;
  }

  static bool succeeded(PGresult* r) {
    const auto status = r != nullptr ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }

  Result check(Result r) {
    if (succeeded(r.get())) return r;
    const char* state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    std::string message = trimmed(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn_));
    if (message.empty()) message = trimmed(PQerrorMessage(conn_));
    // A failed prepare leaves no statement behind; forget every name when the session ended.
    if (broken()) statements_.clear();
    if (state != nullptr && (std::string_view(state) == "40P01" || std::string_view(state) == "40001")) {
      throw WriteConflict("PostgreSQL: " + message);
    }
    if (state != nullptr && std::string_view(state) == "53100") throw StorageFull("PostgreSQL: " + message);
    // Stopped at its statement_timeout: a query past its budget.
    if (state != nullptr && std::string_view(state) == "57014") throw StorageTimeout("PostgreSQL: " + message);
    // The session ended under it (a restart, a network cut): the database may be back soon.
    if (broken()) throw StorageUnavailable("PostgreSQL: " + message);
    throw std::runtime_error("PostgreSQL: " + message);
  }

  // A connection given up on answers nothing more: its statements may still be on their way.
  void usable() const {
    if (lost_) throw StorageUnavailable("PostgreSQL: the connection was given up");
  }

  // The next result of what was sent, waiting until the deadline (none without one); null
  // when there are no more. Past the deadline the connection is given up.
  PGresult* next_result(std::chrono::steady_clock::time_point until) {
    if (deadline_.count() > 0) {
      while (PQisBusy(conn_) == 1) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{PQsocket(conn_), POLLIN, 0};
        const int n = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
          lost_ = true;
          statements_.clear();
          throw StorageUnavailable("PostgreSQL did not answer within " + std::to_string(deadline_.count()) + " ms");
        }
        if (PQconsumeInput(conn_) == 0) break;  // the result says why
      }
    }
    return PQgetResult(conn_);
  }
  // The last of the results of one statement (PQexec's answer).
  Result last_result(std::chrono::steady_clock::time_point until) {
    Result last;
    while (PGresult* r = next_result(until)) last = Result(r);
    return last;
  }

  PGconn* conn_ = nullptr;
  std::chrono::milliseconds deadline_{0};
  bool lost_ = false;
  std::unordered_map<std::string, std::string> statements_;
  std::uint64_t next_statement_ = 0;
};

namespace {

std::string_view value_at(PGresult* r, int row, int column) {
  return std::string_view(PQgetvalue(r, row, column), static_cast<std::size_t>(PQgetlength(r, row, column)));
}

std::int64_t integer_at(PGresult* r, int row, int column) { return std::stoll(std::string(value_at(r, row, column))); }

std::string dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// Translates a query into SQL text and its parameters.
class PgSql {
 public:
  explicit PgSql(const std::vector<std::string>& indexed_members) : indexed_(indexed_members) {}

  std::string param(std::string value) {
    params_.push_back(std::move(value));
    return "$" + std::to_string(params_.size());
  }
  const std::vector<std::string>& params() const { return params_; }

  // The member's JSON value and its text: a literal name for a configured member (so that the
  // expression matches its index), a parameter for any other.
  std::string json_of(const std::string& member) { return "(data->" + name(member) + ")"; }
  std::string text_of(const std::string& member) { return "(data->>" + name(member) + ")"; }

  std::string kind(const std::string& m) {
    return "(CASE jsonb_typeof" + json_of(m) + " WHEN 'number' THEN 1 WHEN 'string' THEN 2 ELSE 0 END)";
  }
  std::string number(const std::string& m) {
    return "(CASE WHEN jsonb_typeof" + json_of(m) + " = 'number' THEN " + text_of(m) + "::numeric END)";
  }
  std::string string(const std::string& m) {
    return "((CASE WHEN jsonb_typeof" + json_of(m) + " = 'string' THEN " + text_of(m) + " END) COLLATE \"C\")";
  }

  static std::string builtin_column(const std::string& member) {
    if (member == "objectId") return "object_id";
    if (member == "createDate") return "create_date";
    return "update_date";
  }

  std::string where(const Query& q) {
    std::string sql = "class = " + param(q.class_name);
    for (const auto& condition : q.where) {
      for (const auto& predicate : condition.predicates) sql += " AND " + predicate_sql(condition.member, predicate);
    }
    return sql;
  }

  std::string order(const Query& q) {
    if (q.order.empty()) return "create_date DESC, id DESC";
    std::string sql;
    for (const auto& k : q.order) {
      const char* dir = k.descending ? " DESC, " : " ASC, ";
      if (is_builtin_member(k.member)) {
        sql += builtin_column(k.member) + dir;
      } else {
        sql += kind(k.member) + dir + number(k.member) + dir + string(k.member) + dir;
      }
    }
    sql += q.order.back().descending ? "id DESC" : "id ASC";
    return sql;
  }

  // The columns of an index over (class, members...): the numbers of every member but the
  // last (the equality members of the ranking), then the last member's whole sort key.
  std::string index_columns(const std::vector<std::string>& members) {
    std::string sql = "class";
    for (std::size_t i = 0; i + 1 < members.size(); ++i) sql += ", " + number(members[i]);
    const auto& last = members.back();
    sql += ", " + kind(last) + ", " + number(last) + ", " + string(last) + ", id";
    return sql;
  }

 private:
  std::string name(const std::string& member) {
    if (std::binary_search(indexed_.begin(), indexed_.end(), member)) return "'" + member + "'";
    if (auto it = names_.find(member); it != names_.end()) return it->second;
    std::string placeholder = param(member);
    names_.emplace(member, placeholder);
    return placeholder;
  }

  static std::string number_text(const nlohmann::json& v) { return v.dump(); }

  std::string equals(const std::string& member, const nlohmann::json& v) {
    if (is_builtin_member(member)) {
      return v.is_string() ? builtin_column(member) + " = " + param(v.get<std::string>()) : "false";
    }
    if (v.is_number()) return number(member) + " = " + param(number_text(v)) + "::numeric";
    if (v.is_string()) return string(member) + " = " + param(v.get<std::string>());
    return json_of(member) + " = " + param(v.dump()) + "::jsonb";
  }

  std::string in_list(const std::string& member, const nlohmann::json& list) {
    nlohmann::json numbers = nlohmann::json::array(), strings = nlohmann::json::array(),
                   others = nlohmann::json::array();
    for (const auto& v : list) {
      if (v.is_number()) {
        numbers.push_back(v);
      } else if (v.is_string()) {
        strings.push_back(v);
      } else {
        others.push_back(v);
      }
    }
    if (is_builtin_member(member)) {
      if (strings.empty()) return "false";
      return builtin_column(member) + " IN (SELECT jsonb_array_elements_text(" + param(strings.dump()) + "::jsonb))";
    }
    std::vector<std::string> terms;
    if (!numbers.empty()) {
      terms.push_back(number(member) + " IN (SELECT jsonb_array_elements_text(" + param(numbers.dump()) +
                      "::jsonb)::numeric)");
    }
    if (!strings.empty()) {
      terms.push_back(string(member) + " IN (SELECT jsonb_array_elements_text(" + param(strings.dump()) + "::jsonb))");
    }
    if (!others.empty()) {
      terms.push_back(json_of(member) + " IN (SELECT jsonb_array_elements(" + param(others.dump()) + "::jsonb))");
    }
    if (terms.empty()) return "false";
    std::string sql = "(";
    for (std::size_t i = 0; i < terms.size(); ++i) sql += (i ? " OR " : "") + terms[i];
    return sql + ")";
  }

  std::string range(const std::string& member, const char* op, const nlohmann::json& v) {
    if (is_builtin_member(member)) {
      return v.is_string() ? builtin_column(member) + op + param(v.get<std::string>()) : "false";
    }
    if (v.is_number()) return number(member) + op + param(number_text(v)) + "::numeric";
    return string(member) + op + param(v.get<std::string>());
  }

  std::string predicate_sql(const std::string& member, const Predicate& p) {
    switch (p.op) {
      case Op::eq: return equals(member, p.operand);
      case Op::ne: return "NOT coalesce(" + equals(member, p.operand) + ", false)";
      case Op::gt: return range(member, " > ", p.operand);
      case Op::gte: return range(member, " >= ", p.operand);
      case Op::lt: return range(member, " < ", p.operand);
      case Op::lte: return range(member, " <= ", p.operand);
      case Op::in: return in_list(member, p.operand);
      case Op::nin: return "NOT coalesce(" + in_list(member, p.operand) + ", false)";
      case Op::exists:
        if (is_builtin_member(member)) return p.operand.get<bool>() ? "true" : "false";
        return std::string(p.operand.get<bool>() ? "" : "NOT ") + "(data ? " + param(member) + ")";
    }
    return "false";
  }

  const std::vector<std::string>& indexed_;
  std::unordered_map<std::string, std::string> names_;
  std::vector<std::string> params_;
};

std::string find_sql(PgSql& b, const Query& q) {
  std::string sql = "SELECT object_id, create_date, update_date, doc FROM objects WHERE " + b.where(q);
  sql += " ORDER BY " + b.order(q);
  sql += " LIMIT " + b.param(std::to_string(q.limit)) + "::bigint OFFSET " + b.param(std::to_string(q.skip)) + "::bigint";
  return sql;
}

void visit_rows(PGresult* r, const ObjectVisitor& visit) {
  const int rows = PQntuples(r);
  for (int i = 0; i < rows; ++i) {
    visit(ObjectView{value_at(r, i, 0), value_at(r, i, 1), value_at(r, i, 2), value_at(r, i, 3)});
  }
}

std::vector<StoredObject> stored_objects(PGresult* r, const std::string& class_name) {
  std::vector<StoredObject> out;
  visit_rows(r, [&](const ObjectView& o) {
    out.push_back(StoredObject{class_name, std::string(o.object_id), std::string(o.create_date),
                               std::string(o.update_date), std::string(o.members)});
  });
  return out;
}

std::string index_name(const std::vector<std::string>& members) {
  std::string name = "objects_by";
  for (const auto& m : members) name += "_" + m;
  if (name.size() <= 60) return name;
  // PostgreSQL cuts names at 63 bytes; keep long ones apart by a hash of the whole.
  return name.substr(0, 44) + "_" + std::to_string(std::hash<std::string>{}(name) % 1000000000000000ull);
}

// The members a follower's rank index can use: numbers and strings.
nlohmann::json rank_members(const nlohmann::json& members) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, value] : members.items()) {
    if (value.is_number() || value.is_string()) out[name] = value;
  }
  return out;
}

}  // namespace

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
    std::string message = error != nullptr ? trimmed(error) : "out of memory";
    PQfreemem(error);
    throw std::invalid_argument("not a PostgreSQL connection string: " + message);
  }
  bool has_password = false;
  for (auto* o = options; o->keyword != nullptr; ++o) {
    if (std::string_view(o->keyword) == "password" && o->val != nullptr && *o->val != '\0') has_password = true;
  }
  PQconninfoFree(options);
  if (has_password) {
    throw std::invalid_argument(
        "the connection string carries a password, which other users can read on the command line; "
        "put it in PGPASSWORD or in a password file (PGPASSFILE or ~/.pgpass) instead");
  }
}

// ---------------------------------------------------------------------------------------------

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

// Statements whose results a write does not need (BEGIN, savepoints, updates) wait and travel
// with the next statement whose result it does need, so that a batch of updates of objects
// read ahead costs a few round trips in all. A queued statement that fails fails the whole
// transaction: what failed may belong to a write that already succeeded within it.
class PgWriteTransaction final : public WriteTransaction {
 public:
  PgWriteTransaction(PostgresStorage& storage, std::unique_ptr<PgConnection>& connection,
                     std::unique_lock<std::mutex> lock)
      : storage_(storage), lock_(std::move(lock)) {
    if (!connection || !connection->still_open()) connection = storage_.connect(true);
    c_ = connection.get();
    queued_.push_back({"BEGIN", {}});
  }
  ~PgWriteTransaction() override {
    if (done_ || !began_) return;
    try {
      c_->exec("ROLLBACK");
    } catch (const std::exception& e) {
      request_failures().report(spdlog::level::warn, "rollback: " + failure_cause(e.what()),
                                std::string("rollback failed: ") + e.what());
    }
  }

  bool insert(const StoredObject& o) override {
    auto r = run(
        "INSERT INTO objects(class, object_id, create_date, update_date, doc, data) VALUES ($1, $2, $3, $4, $5::text, "
        "$5::text::jsonb) ON CONFLICT (class, object_id) DO NOTHING",
        {o.class_name, o.object_id, o.create_date, o.update_date, o.members});
    // A new object was in no read-ahead (that holds existing ones only).
    return std::string_view(PQcmdTuples(r.get())) == "1";
  }

  void prefetch(std::span<const std::pair<std::string, std::string>> class_and_ids) override {
    nlohmann::json keys = nlohmann::json::array();
    for (const auto& [class_name, object_id] : class_and_ids) keys.push_back({class_name, object_id});
    // Locked in one order in every process, so that two batches never deadlock over them.
    auto r = run(
        "SELECT class, object_id, create_date, update_date, doc FROM objects WHERE (class, object_id) IN "
        "(SELECT k->>0, k->>1 FROM jsonb_array_elements($1::jsonb) AS k) ORDER BY class, object_id FOR UPDATE OF objects",
        {dump(keys)});
    for (int i = 0; i < PQntuples(r.get()); ++i) {
      StoredObject o{std::string(value_at(r.get(), i, 0)), std::string(value_at(r.get(), i, 1)),
                     std::string(value_at(r.get(), i, 2)), std::string(value_at(r.get(), i, 3)),
                     std::string(value_at(r.get(), i, 4))};
      read_ahead_[{o.class_name, o.object_id}] = std::move(o);
    }
  }

  std::optional<StoredObject> get(const std::string& class_name, const std::string& object_id) override {
    if (auto it = read_ahead_.find({class_name, object_id}); it != read_ahead_.end()) return it->second;
    // Locked until commit, so that a concurrent writer in another process waits for this one.
    auto r = run(
        "SELECT object_id, create_date, update_date, doc FROM objects WHERE class = $1 AND object_id = $2 FOR UPDATE",
        {class_name, object_id});
    auto objects = stored_objects(r.get(), class_name);
    if (objects.empty()) return std::nullopt;
    return std::move(objects.front());
  }

  void replace(const StoredObject& o) override {
    check_usable();
    if (auto it = read_ahead_.find({o.class_name, o.object_id}); it != read_ahead_.end()) {
      if (in_savepoint_) undo_.push_back(it->second);
      it->second.update_date = o.update_date;
      it->second.members = o.members;
    }
    queued_.push_back({kUpdate, {o.class_name, o.object_id, o.update_date, o.members}});
  }

  bool remove(const std::string& class_name, const std::string& object_id) override {
    // Forgotten from the read-ahead: a later get asks the database, which knows whether a
    // rollback to a savepoint brought the object back.
    read_ahead_.erase({class_name, object_id});
    auto r = run("DELETE FROM objects WHERE class = $1 AND object_id = $2", {class_name, object_id});
    return std::string_view(PQcmdTuples(r.get())) == "1";
  }

  std::vector<StoredObject> find(const Query& query) override {
    PgSql b(storage_.indexed_members_);
    const std::string sql = find_sql(b, query) + " FOR UPDATE";
    auto r = run(sql, b.params());
    return stored_objects(r.get(), query.class_name);
  }

  // A savepoint is sent only when something of its write is sent before it ends: a write
  // whose statements are all still queued is undone by dropping them.
  void savepoint() override {
    check_usable();
    queued_.push_back({kSavepoint, {}});
    in_savepoint_ = true;
    undo_.clear();
  }
  void release_savepoint() override {
    check_usable();
    if (const auto mark = queued_savepoint(); mark != queued_.end()) {
      queued_.erase(mark);
    } else {
      queued_.push_back({"RELEASE SAVEPOINT write", {}});
    }
    in_savepoint_ = false;
    undo_.clear();
  }
  void rollback_to_savepoint() override {
    check_usable();
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) read_ahead_[{it->class_name, it->object_id}] = *it;
    undo_.clear();
    const auto mark = queued_savepoint();
    in_savepoint_ = false;
    if (mark != queued_.end()) {
      queued_.erase(mark, queued_.end());
      return;
    }
    // The savepoint went out, and with it everything queued before it: what is queued now
    // came after it. Sent at once: the transaction may be failed until then, and a statement
    // prepared meanwhile would fail with it.
    queued_.clear();
    run("ROLLBACK TO SAVEPOINT write");
  }

  // The changes go out in as few announcements as fit, {"i":k,"n":count,"c":[change...]},
  // each given the transaction's id in the database: ...]} becomes ...],"x":id}. A change too
  // large for one stands as {"i":k,"n":count,"r":1}: whoever follows rebuilds. Once the
  // transaction's id is known, they travel with the commit: the commits that announce take
  // turns across the whole database, so each round trip saved there is saved for every writer.
  //
  // PostgreSQL holds the turn through the commit's WAL flush, so announcing commits could not
  // share flushes and the whole database committed one flush at a time. The announcing commit
  // therefore does not wait for its flush; commit() waits for it afterwards, outside the turn.
  std::int64_t publish(std::span<const Change> changes) override {
    if (changes.empty()) return 0;
    constexpr std::size_t kRoom = kMaxPayload - 96;  // the envelope and the id
    std::vector<std::string> texts;
    std::vector<bool> too_large;
    std::string chunk;
    auto close_chunk = [&](bool large) {
      if (chunk.empty() && !large) return;
      texts.push_back(std::move(chunk));
      too_large.push_back(large);
      chunk.clear();
    };
    for (const auto& change : changes) {
      nlohmann::json c = {{"c", change.class_name}, {"o", change.object_id}};
      c["b"] = change.before ? rank_members(*change.before) : nlohmann::json();
      c["a"] = rank_members(change.after);
      const std::string text = dump(c);
      if (text.size() > kRoom) {
        close_chunk(false);
        close_chunk(true);
        continue;
      }
      if (!chunk.empty() && chunk.size() + 1 + text.size() > kRoom) close_chunk(false);
      if (!chunk.empty()) chunk += ',';
      chunk += text;
    }
    close_chunk(false);
    nlohmann::json payloads = nlohmann::json::array();
    const std::string count = std::to_string(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string head = "{\"i\":" + std::to_string(i) + ",\"n\":" + count;
      payloads.push_back(too_large[i] ? head + ",\"r\":1}" : head + ",\"c\":[" + texts[i] + "]}");
    }
    static const std::string notify = std::string("SELECT pg_current_xact_id()::text, pg_notify('") + kChannel +
                                      "', left(p, -1) || ',\"x\":' || pg_current_xact_id()::text || '}') "
                                      "FROM jsonb_array_elements_text($1::jsonb) WITH ORDINALITY AS u(p, i) ORDER BY i";
    queued_.push_back({"SET LOCAL synchronous_commit TO off", {}});
    published_ = true;
    if (xid_ != 0) {
      check_usable();
      queued_.push_back({notify, {dump(payloads)}});
      return xid_;
    }
    auto r = run(notify, {dump(payloads)});
    if (PQntuples(r.get()) == 0) throw std::runtime_error("PostgreSQL sent no announcement");
    return integer_at(r.get(), 0, 0);
  }

  // Answers once the transaction is durable. An announcing commit did not wait for its WAL
  // flush (see publish); a durable write of its own right after it, in the same round trip,
  // flushes the WAL up to and past it. That write is a transactional logical-decoding message:
  // it touches no table, needs no rights, and is ignored by whoever does not decode it.
  void commit() override {
    Result r;
    if (!published_) {
      r = run("COMMIT", {}, false);
    } else {
      check_usable();
      began_ = true;
      merge_updates();
      try {
        auto results =
            c_->exec_after(queued_, {{"COMMIT", {}}, {"SELECT pg_logical_emit_message(true, 'bongaro', '')", {}}});
        r = std::move(results[0]);
      } catch (const PgConnection::QueuedFailed& e) {
        failed_ = true;
        throw std::runtime_error(e.what());
      }
    }
    // A transaction that failed in the database ends with ROLLBACK, which is no error.
    if (std::string_view(PQcmdStatus(r.get())) != "COMMIT") {
      throw std::runtime_error("PostgreSQL rolled the write transaction back");
    }
    done_ = true;
  }

 private:
  static constexpr const char* kSavepoint = "SAVEPOINT write";
  static constexpr const char* kUpdate =
      "UPDATE objects SET update_date = $3, doc = $4::text, data = $4::text::jsonb WHERE class = $1 AND object_id = $2";
  static constexpr const char* kUpdateMany =
      "UPDATE objects AS o SET update_date = v.u, doc = v.d, data = v.d::jsonb FROM jsonb_to_recordset($1::jsonb) "
      "AS v(c text, i text, u text, d text) WHERE o.class = v.c AND o.object_id = v.i";
  using Key = std::pair<std::string, std::string>;

  void check_usable() const {
    if (failed_) throw std::runtime_error("PostgreSQL: the write transaction failed earlier");
  }

  std::vector<PgConnection::Queued>::iterator queued_savepoint() {
    if (!in_savepoint_) return queued_.end();
    for (auto it = queued_.rbegin(); it != queued_.rend(); ++it) {
      if (it->sql == kSavepoint) return std::prev(it.base());
    }
    return queued_.end();
  }

  // Updates queued one after another become one statement: the statement's own cost (its
  // plan, the index expressions made ready) is paid once. The last update of an object wins,
  // as it would one after the other: each carries the whole object.
  void merge_updates() {
    std::vector<PgConnection::Queued> merged;
    for (std::size_t i = 0; i < queued_.size();) {
      std::size_t end = i;
      while (end < queued_.size() && queued_[end].sql == kUpdate) ++end;
      if (end - i < 2) {
        merged.push_back(std::move(queued_[i]));
        i = std::max(end, i + 1);
        continue;
      }
      nlohmann::json rows = nlohmann::json::array();
      std::set<Key> seen;
      for (std::size_t k = end; k-- > i;) {
        const auto& p = queued_[k].params;
        if (seen.insert({p[0], p[1]}).second) rows.push_back({{"c", p[0]}, {"i", p[1]}, {"u", p[2]}, {"d", p[3]}});
      }
      merged.push_back({kUpdateMany, {dump(rows)}});
      i = end;
    }
    queued_ = std::move(merged);
  }

  // Until the transaction's id is known, the first statement whose result is wanted asks for
  // it too, so that the announcements need no trip of their own.
  Result run(const std::string& sql, const std::vector<std::string>& params = {}, bool learn_id = true) {
    check_usable();
    began_ = true;
    merge_updates();
    try {
      if (xid_ != 0 || !learn_id) return c_->exec_after(queued_, sql, params);
      std::vector<PgConnection::Queued> wanted;
      wanted.push_back({sql, params});
      wanted.push_back({"SELECT pg_current_xact_id()::text", {}});
      auto results = c_->exec_after(queued_, std::move(wanted));
      xid_ = integer_at(results[1].get(), 0, 0);
      return std::move(results[0]);
    } catch (const PgConnection::QueuedFailed& e) {
      failed_ = true;
      throw std::runtime_error(e.what());
    }
  }

  PostgresStorage& storage_;
  std::unique_lock<std::mutex> lock_;
  PgConnection* c_ = nullptr;
  std::vector<PgConnection::Queued> queued_;
  // Objects read ahead (locked) as this transaction has them; the savepoint's earlier copies.
  std::map<Key, StoredObject> read_ahead_;
  std::vector<StoredObject> undo_;
  bool in_savepoint_ = false;
  std::int64_t xid_ = 0;  // the transaction's id, once asked
  bool published_ = false;  // announces, so its commit does not wait for the flush
  bool began_ = false;
  bool failed_ = false;
  bool done_ = false;
};

// Every read of one snapshot, taken by a leader connection and shared by the connections
// that scan its parts side by side. Only what rebuilding the rank index reads.
class PgSnapshot final : public Storage {
 public:
  explicit PgSnapshot(PostgresStorage& storage) : storage_(storage), leader_(storage.connect()) {
    leader_->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    auto r = leader_->exec("SELECT pg_export_snapshot(), pg_current_snapshot()::text");
    snapshot_ = std::string(value_at(r.get(), 0, 0));
    read_transactions(std::string(value_at(r.get(), 0, 1)));
    if (snapshot_.find_first_not_of("0123456789ABCDEFabcdef-") != std::string::npos) {
      throw std::runtime_error("PostgreSQL exported an unexpected snapshot name");
    }
  }
  ~PgSnapshot() override { release(); }

  // Ends the snapshot's transaction; what it holds stays known.
  void release() {
    if (!leader_) return;
    try {
      leader_->exec("COMMIT");
    } catch (const std::exception&) {
    }
    leader_.reset();
  }

  // Whether the snapshot holds the commit of this transaction.
  bool holds(std::int64_t xid) const {
    return xid < xmin_ || (xid < xmax_ && std::find(running_.begin(), running_.end(), xid) == running_.end());
  }

  std::unique_ptr<WriteTransaction> begin_write() override { throw std::logic_error("a snapshot is read-only"); }
  std::optional<StoredObject> get(const std::string&, const std::string&) override { unsupported(); }
  void find(const Query&, const ObjectVisitor&) override { unsupported(); }
  std::int64_t count(const Query&) override { unsupported(); }

  std::map<std::string, std::int64_t> class_counts() override {
    auto r = leader_->exec("SELECT class, count(*) FROM objects GROUP BY class");
    std::map<std::string, std::int64_t> counts;
    for (int i = 0; i < PQntuples(r.get()); ++i) counts[std::string(value_at(r.get(), i, 0))] = integer_at(r.get(), i, 1);
    return counts;
  }

  void scan_sort_keys(const std::string& class_name, const std::vector<std::string>& members, std::size_t parts,
                      const std::function<void(std::size_t, std::span<const SortKey>)>& visit) override {
    std::int64_t low = 0, high = -1;
    {
      auto r = leader_->exec("SELECT min(id), max(id) FROM objects WHERE class = $1", {class_name});
      if (!PQgetisnull(r.get(), 0, 0)) {
        low = integer_at(r.get(), 0, 0);
        high = integer_at(r.get(), 0, 1);
      }
    }
    parts = std::clamp<std::size_t>(parts, 1, 16);

    PgSql b(storage_.indexed_members_);
    const std::string class_param = b.param(class_name);
    std::string values = "jsonb_build_array(";
    for (std::size_t i = 0; i < members.size(); ++i) values += (i ? ", " : "") + b.json_of(members[i]);
    values += ")::text";
    const std::string from_param = b.param("0");
    const std::string to_param = b.param("0");
    const std::string sql = "SELECT " + values + " FROM objects WHERE class = " + class_param + " AND id BETWEEN " +
                            from_param + "::bigint AND " + to_param + "::bigint";
    const auto base_params = b.params();

    scan_id_range_in_parts(low, high, parts, [&](std::size_t part, std::int64_t first, std::int64_t last) {
      auto c = storage_.connect();
      c->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
      c->exec("SET TRANSACTION SNAPSHOT '" + snapshot_ + "'");
      auto params = base_params;
      params[params.size() - 2] = std::to_string(first);
      params[params.size() - 1] = std::to_string(last);
      auto r = c->exec(sql, params);
      std::vector<SortKey> row(members.size());
      for (int i = 0; i < PQntuples(r.get()); ++i) {
        const auto text = value_at(r.get(), i, 0);
        const auto parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        for (std::size_t m = 0; m < members.size(); ++m) {
          row[m] = parsed.is_array() && m < parsed.size() ? sort_key_of(parsed[m]) : SortKey{};
        }
        visit(part, row);
      }
      c->exec("COMMIT");
    });
  }

 private:
  [[noreturn]] static void unsupported() { throw std::logic_error("a snapshot only serves the rank index"); }

  // "xmin:xmax:xip,xip,...": below xmin all ended, from xmax on none had begun, the list ran.
  void read_transactions(const std::string& text) {
    const auto a = text.find(':');
    const auto b = text.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) throw std::runtime_error("an unreadable snapshot");
    xmin_ = std::stoll(text.substr(0, a));
    xmax_ = std::stoll(text.substr(a + 1, b - a - 1));
    for (std::size_t at = b + 1; at < text.size();) {
      const auto comma = text.find(',', at);
      running_.push_back(std::stoll(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  }

  PostgresStorage& storage_;
  std::unique_ptr<PgConnection> leader_;
  std::string snapshot_;
  std::int64_t xmin_ = 0;
  std::int64_t xmax_ = 0;
  std::vector<std::int64_t> running_;
};

// Listens for the announcements of every writer and hands them over in commit order.
class PgFollower final : public ChangeFollower {
 public:
  PgFollower(PostgresStorage& storage, ChangeHandler handler) : storage_(storage), handler_(std::move(handler)) {
    connect_and_reset();
    thread_ = std::thread([this] { run(); });
  }
  ~PgFollower() override {
    stop_ = true;
    thread_.join();
  }

 private:
  struct Lost : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  void connect_and_reset() {
    listener_.reset();
    auto c = storage_.connect();
    // Listening before the snapshot: whatever commits after it is announced to us.
    c->exec(std::string("LISTEN ") + kChannel);
    snapshot_ = std::make_unique<PgSnapshot>(storage_);
    handler_.reset(*snapshot_);
    snapshot_->release();
    listener_ = std::move(c);
  }

  void run() {
    bool lost = false;
    while (!stop_) {
      try {
        if (lost) {
          connect_and_reset();
          spdlog::info("following the database's changes again");
          lost = false;
        }
        listen();
      } catch (const std::exception& e) {
        if (!lost) spdlog::warn("lost the database's changes ({}); rebuilding the rank index", e.what());
        lost = true;
        for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
    }
  }

  void listen() {
    PGconn* c = listener_->raw();
    while (!stop_) {
      pollfd p{PQsocket(c), POLLIN, 0};
      if (p.fd < 0) throw Lost("no connection");
      ::poll(&p, 1, 100);
      if (PQconsumeInput(c) == 0 || PQstatus(c) != CONNECTION_OK) throw Lost(trimmed(PQerrorMessage(c)));
      while (PGnotify* n = PQnotifies(c)) {
        std::unique_ptr<PGnotify, void (*)(void*)> owned(n, PQfreemem);
        handle(n->extra);
      }
    }
  }

  void handle(std::string_view payload) {
    const auto p = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
    if (!p.is_object() || !p.contains("x") || !p["x"].is_number_integer() || !p.contains("i") ||
        !p["i"].is_number_integer() || !p.contains("n") || !p["n"].is_number_integer() ||
        !(p.contains("r") || (p.contains("c") && p["c"].is_array()))) {
      throw Lost("an unreadable announcement");
    }
    const std::int64_t xid = p["x"].get<std::int64_t>();
    const bool held = snapshot_->holds(xid);  // already counted by the rebuild
    if (!held && p.contains("r")) {
      needs_rebuild_ = true;
    } else if (!held) {
      for (const auto& c : p["c"]) {
        if (!c.is_object() || !c.contains("c") || !c["c"].is_string() || !c.contains("o") || !c["o"].is_string() ||
            !c.contains("a") || !c["a"].is_object()) {
          throw Lost("an unreadable change in an announcement");
        }
        Change change{c["c"].get<std::string>(), std::nullopt, c["a"], c["o"].get<std::string>()};
        if (c.contains("b") && c["b"].is_object()) change.before = c["b"];
        handler_.change(change);
      }
    }
    if (p["i"].get<std::int64_t>() + 1 == p["n"].get<std::int64_t>()) {
      if (needs_rebuild_) {
        needs_rebuild_ = false;
        throw Lost("a change too large to announce");
      }
      handler_.caught_up(xid);
    }
  }

  PostgresStorage& storage_;
  ChangeHandler handler_;
  std::unique_ptr<PgConnection> listener_;
  std::unique_ptr<PgSnapshot> snapshot_;  // its transaction ids, once its reads are done
  bool needs_rebuild_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// ---------------------------------------------------------------------------------------------

PostgresStorage::PostgresStorage(PostgresOptions options) : options_(std::move(options)) {
  check_conninfo(options_.conninfo);
  indexed_members_ = indexed_members(options_.indexes);

  if (options_.writers == 0) throw std::invalid_argument("PostgreSQL storage needs at least one writer");
  for (std::size_t i = 0; i < options_.writers; ++i) writers_.push_back(std::make_unique<WriterSlot>());
  writers_[0]->connection = connect();
  PgConnection& w = *writers_[0]->connection;
  w.exec(kSchemaLock);
  try {
    w.exec("CREATE TABLE IF NOT EXISTS bongaro_schema(version integer NOT NULL)");
    auto r = w.exec("SELECT max(version) FROM bongaro_schema");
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
      w.exec("CREATE INDEX IF NOT EXISTS " + index_name(index) + " ON objects(" + b.index_columns(index) + ")");
    }
    w.exec("INSERT INTO bongaro_schema SELECT " + std::to_string(kSchemaVersion) +
           " WHERE NOT EXISTS (SELECT 1 FROM bongaro_schema)");
  } catch (...) {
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
      auto c = std::move(idle_readers_.back());
      idle_readers_.pop_back();
      // One the database ended while it waited (a restart) is replaced, not used.
      if (c->still_open()) return ReaderLease(*this, std::move(c));
    }
  }
  return ReaderLease(*this, connect(true));
}

void PostgresStorage::release_reader(std::unique_ptr<PgConnection> connection) {
  if (connection->broken()) return;
  std::lock_guard lock(readers_mutex_);
  if (idle_readers_.size() < options_.max_idle_readers) idle_readers_.push_back(std::move(connection));
}

std::unique_ptr<WriteTransaction> PostgresStorage::begin_write() {
  const std::size_t start = next_writer_.fetch_add(1, std::memory_order_relaxed);
  for (std::size_t i = 0; i < writers_.size(); ++i) {
    WriterSlot& slot = *writers_[(start + i) % writers_.size()];
    std::unique_lock lock(slot.mutex, std::try_to_lock);
    if (lock.owns_lock()) return std::make_unique<PgWriteTransaction>(*this, slot.connection, std::move(lock));
  }
  WriterSlot& slot = *writers_[start % writers_.size()];
  std::unique_lock lock(slot.mutex);
  return std::make_unique<PgWriteTransaction>(*this, slot.connection, std::move(lock));
}

std::optional<StoredObject> PostgresStorage::get(const std::string& class_name, const std::string& object_id) {
  auto lease = acquire_reader();
  auto r = lease->exec("SELECT object_id, create_date, update_date, doc FROM objects WHERE class = $1 AND object_id = $2",
                       {class_name, object_id});
  auto objects = stored_objects(r.get(), class_name);
  if (objects.empty()) return std::nullopt;
  return std::move(objects.front());
}

void PostgresStorage::find(const Query& query, const ObjectVisitor& visit) {
  auto lease = acquire_reader();
  PgSql b(indexed_members_);
  const std::string sql = find_sql(b, query);
  auto r = lease->exec(sql, b.params());
  visit_rows(r.get(), visit);
}

std::int64_t PostgresStorage::count(const Query& query) {
  auto lease = acquire_reader();
  PgSql b(indexed_members_);
  const std::string sql = "SELECT count(*) FROM objects WHERE " + b.where(query);
  auto r = lease->exec(sql, b.params());
  return integer_at(r.get(), 0, 0);
}

std::map<std::string, std::int64_t> PostgresStorage::class_counts() {
  auto lease = acquire_reader();
  auto r = lease->exec("SELECT class, count(*) FROM objects GROUP BY class");
  std::map<std::string, std::int64_t> counts;
  for (int i = 0; i < PQntuples(r.get()); ++i) counts[std::string(value_at(r.get(), i, 0))] = integer_at(r.get(), i, 1);
  return counts;
}

void PostgresStorage::scan_sort_keys(const std::string& class_name, const std::vector<std::string>& members,
                                     std::size_t parts,
                                     const std::function<void(std::size_t, std::span<const SortKey>)>& visit) {
  PgSnapshot snapshot(*this);
  snapshot.scan_sort_keys(class_name, members, parts, visit);
}

std::unique_ptr<ChangeFollower> PostgresStorage::follow_changes(ChangeHandler handler) {
  return std::make_unique<PgFollower>(*this, std::move(handler));
}

std::string PostgresStorage::explain(const Query& query) {
  auto lease = acquire_reader();
  PgSql b(indexed_members_);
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
