#include "server/store/postgres_connection.h"

#include "server/store/postgres_storage.h"

#include <poll.h>

#include <cerrno>

namespace server {

namespace {
constexpr std::size_t kMaxCachedStatements = 256;
}  // namespace

std::string trimmed_message(const char* text) {
  std::string s = text != nullptr ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

std::string_view value_at(PGresult* r, int row, int column) {
  return std::string_view(PQgetvalue(r, row, column), static_cast<std::size_t>(PQgetlength(r, row, column)));
}

std::int64_t integer_at(PGresult* r, int row, int column) { return std::stoll(std::string(value_at(r, row, column))); }

PgConnection::PgConnection(const std::string& conninfo,
                           const std::vector<std::pair<std::string, std::string>>& defaults) {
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
    std::string message = trimmed_message(PQerrorMessage(conn_));
    PQfinish(conn_);
    conn_ = nullptr;
    throw StorageUnavailable("cannot connect to PostgreSQL at " + describe_conninfo(conninfo) + ": " + message);
  }
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection() { PQfinish(conn_); }

// An idle connection is told nothing unasked but its end: a server that ends the session (a
// restart, an administrator) sends why and closes the socket, so anything to read rules it out.
bool PgConnection::still_open() const {
  if (broken()) return false;
  pollfd p{PQsocket(conn_), POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

PgResult PgConnection::exec(const std::string& sql) {
  usable();
  if (deadline_.count() == 0) return check(PgResult(PQexec(conn_, sql.c_str())));
  if (PQsendQuery(conn_, sql.c_str()) != 1) return check(PgResult());
  return check(last_result(std::chrono::steady_clock::now() + deadline_));
}

PgResult PgConnection::exec(const std::string& sql, const std::vector<std::string>& params) {
  usable();
  const std::string& name = prepared(sql);
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) values.push_back(p.c_str());
  if (deadline_.count() == 0) {
    return check(PgResult(
        PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0)));
  }
  if (PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0) != 1) {
    return check(PgResult());
  }
  return check(last_result(std::chrono::steady_clock::now() + deadline_));
}

PgResult PgConnection::exec_after(std::vector<Queued>& queued, const std::string& sql,
                                  const std::vector<std::string>& params) {
  usable();
  if (queued.empty()) return params.empty() ? exec(sql) : exec(sql, params);
  std::vector<Queued> wanted;
  wanted.push_back(Queued{sql, params});
  return std::move(exec_after(queued, std::move(wanted)).front());
}

std::vector<PgResult> PgConnection::exec_after(std::vector<Queued>& queued, std::vector<Queued> wanted) {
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

  const bool ok = PQenterPipelineMode(conn_) == 1 && send_pipeline(sending, names) && PQpipelineSync(conn_) == 1;
  std::vector<PgResult> results;
  if (ok) results = pipeline_results(sent, until);
  PQexitPipelineMode(conn_);
  for (std::size_t i = 0; i < first_wanted; ++i) {
    if (i < results.size() && succeeded(results[i].get())) continue;
    std::string message = "PostgreSQL: a statement sent ahead failed";
    try {
      check(i < results.size() ? std::move(results[i]) : PgResult());
    } catch (const std::exception& e) {
      message = e.what();
    }
    if (broken()) throw StorageUnavailable(message);
    throw QueuedFailed(message);
  }
  std::vector<PgResult> out;
  for (std::size_t i = first_wanted; i < sent; ++i) {
    out.push_back(check(i < results.size() ? std::move(results[i]) : PgResult()));
  }
  return out;
}

// Each statement as text (a command) or by its prepared name; false when one could not go.
bool PgConnection::send_pipeline(const std::vector<Queued>& sending, const std::vector<const std::string*>& names) {
  for (std::size_t i = 0; i < sending.size(); ++i) {
    const auto& q = sending[i];
    bool ok = false;
    if (names[i] == nullptr) {
      ok = PQsendQueryParams(conn_, q.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    } else {
      std::vector<const char*> values;
      values.reserve(q.params.size());
      for (const auto& p : q.params) values.push_back(p.c_str());
      ok = PQsendQueryPrepared(conn_, names[i]->c_str(), static_cast<int>(values.size()), values.data(),
                               nullptr, nullptr, 0) == 1;
    }
    if (!ok) return false;
  }
  return true;
}

// Each statement's result, then a null; the sync's own result at the end. Fewer results than
// statements when the connection failed on the way.
std::vector<PgResult> PgConnection::pipeline_results(std::size_t sent, std::chrono::steady_clock::time_point until) {
  std::vector<PgResult> results;
  while (results.size() < sent) {
    PgResult r(next_result(until));
    if (!r) break;
    while (PGresult* more = next_result(until)) PQclear(more);
    results.push_back(std::move(r));
  }
  while (PGresult* r = next_result(until)) {
    const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
    PQclear(r);
    if (sync) break;
  }
  return results;
}

const std::string& PgConnection::prepared(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it == statements_.end()) {
    if (statements_.size() >= kMaxCachedStatements) {
      exec("DEALLOCATE ALL");
      statements_.clear();
    }
    std::string name = "s" + std::to_string(next_statement_++);
    if (deadline_.count() == 0) {
      check(PgResult(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr)));
    } else if (PQsendPrepare(conn_, name.c_str(), sql.c_str(), 0, nullptr) != 1) {
      check(PgResult());
    } else {
      check(last_result(std::chrono::steady_clock::now() + deadline_));
    }
    it = statements_.emplace(sql, std::move(name)).first;
  }
  return it->second;
}

bool PgConnection::succeeded(PGresult* r) {
  const auto status = r != nullptr ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

PgResult PgConnection::check(PgResult r) {
  if (succeeded(r.get())) return r;
  const char* state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
  std::string message = trimmed_message(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn_));
  if (message.empty()) message = trimmed_message(PQerrorMessage(conn_));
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
void PgConnection::usable() const {
  if (lost_) throw StorageUnavailable("PostgreSQL: the connection was given up");
}

// The next result of what was sent, waiting until the deadline (none without one); null when
// there are no more. Past the deadline the connection is given up.
PGresult* PgConnection::next_result(std::chrono::steady_clock::time_point until) {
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
PgResult PgConnection::last_result(std::chrono::steady_clock::time_point until) {
  PgResult last;
  while (PGresult* r = next_result(until)) last = PgResult(r);
  return last;
}

}  // namespace server
