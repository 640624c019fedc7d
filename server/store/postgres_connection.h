#pragma once
// One PostgreSQL connection with its prepared statements, used by one thread at a time, and
// the small helpers that read its results. Errors become the storage's exceptions: a lock
// conflict WriteConflict, a full disk StorageFull, a statement past its budget
// StorageTimeout, a session that ended StorageUnavailable.

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace server {

struct PgResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

// libpq's message without its trailing newline and spaces; "" for none.
std::string trimmed_message(const char* text);

std::string_view value_at(PGresult* r, int row, int column);
std::int64_t integer_at(PGresult* r, int row, int column);

class PgConnection {
 public:
  // The defaults come before the connection string, which overrides what it names.
  PgConnection(const std::string& conninfo, const std::vector<std::pair<std::string, std::string>>& defaults);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  bool broken() const { return lost_ || PQstatus(conn_) != CONNECTION_OK; }
  PGconn* raw() const { return conn_; }

  // Waits at most this long for the answers to one call; 0: as long as it takes.
  void set_deadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }

  // Whether an idle connection still stands, without a round trip.
  bool still_open() const;

  // A statement without parameters.
  PgResult exec(const std::string& sql);
  // A statement with text parameters, prepared once per connection.
  PgResult exec(const std::string& sql, const std::vector<std::string>& params);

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
  PgResult exec_after(std::vector<Queued>& queued, const std::string& sql, const std::vector<std::string>& params = {});

  // The same with several statements whose results the caller wants, in their order. The
  // first of them that failed throws; the ones after it did not run.
  std::vector<PgResult> exec_after(std::vector<Queued>& queued, std::vector<Queued> wanted);

 private:
  bool send_pipeline(const std::vector<Queued>& sending, const std::vector<const std::string*>& names);
  std::vector<PgResult> pipeline_results(std::size_t sent, std::chrono::steady_clock::time_point until);
  const std::string& prepared(const std::string& sql);
  static bool succeeded(PGresult* r);
  PgResult check(PgResult r);
  void usable() const;
  PGresult* next_result(std::chrono::steady_clock::time_point until);
  PgResult last_result(std::chrono::steady_clock::time_point until);

  PGconn* conn_ = nullptr;
  std::chrono::milliseconds deadline_{0};
  bool lost_ = false;
  std::unordered_map<std::string, std::string> statements_;
  std::uint64_t next_statement_ = 0;
};

}  // namespace server
