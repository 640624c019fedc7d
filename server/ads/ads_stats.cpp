/*
 * Keeps one row per day and creative in SQLite and raises one of its three counters per event. The
 * constructor opens the connection and, for a writer, prepares the table; count() and rows() then
 * share that connection under one mutex. A database that cannot be opened or prepared throws,
 * while a failed write is logged and reported as false.
 */
#include "server/ads/ads_stats.h"
#include "server/base/repeated_log.h"

#include "server/base/data_folder.h"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <stdexcept>

namespace server {

// count() relies on this test before it picks a column: its last branch takes whatever name is
// left to be a reward.
bool is_ad_event(const std::string& event) { return event == "impression" || event == "click" || event == "reward"; }

AdStats::AdStats(const std::filesystem::path& file, bool read_only) {
  const int flags = read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  // Owner-only before SQLite makes it, so that its log and index are born owner-only too.
  if (!read_only) make_private_database(file);
  // SQLite usually hands back a handle even when opening fails. It holds the error text and still
  // has to be closed, and the destructor does not run for a constructor that throws.
  if (sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open " + file.string() + ": " + why);
  }
  // A lock held by another connection makes a call wait up to 5 seconds before it fails as busy.
  sqlite3_busy_timeout(db_, 5000);
  if (!read_only) {
    char* error = nullptr;
    const char* schema =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE IF NOT EXISTS ad_counts (day TEXT NOT NULL, creative TEXT NOT NULL,"
        " impressions INTEGER NOT NULL DEFAULT 0, clicks INTEGER NOT NULL DEFAULT 0,"
        " rewards INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (day, creative));";
    // Reopening an existing file keeps its counts, since the table is created only if absent. The
    // primary key is what the upsert in count() conflicts on.
    if (sqlite3_exec(db_, schema, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string why = error ? error : "unknown error";
      sqlite3_free(error);
      sqlite3_close(db_);
      db_ = nullptr;
      throw std::runtime_error("cannot prepare " + file.string() + ": " + why);
    }
  }
}

AdStats::~AdStats() { sqlite3_close(db_); }

bool AdStats::count(const std::string& day, const std::string& creative, const std::string& event) {
  if (!is_ad_event(event)) return false;
  // The column comes from the fixed list above, never from the request's text.
  const std::string column = event == "impression" ? "impressions" : event == "click" ? "clicks" : "rewards";
  // The first click of a day inserts a row with clicks 1 and the other two at their default 0; the
  // second hits the primary key and makes it 2.
  const std::string sql = "INSERT INTO ad_counts (day, creative, " + column + ") VALUES (?1, ?2, 1)"
                          " ON CONFLICT (day, creative) DO UPDATE SET " + column + " = " + column + " + 1";
  std::lock_guard lock(mutex_);
  sqlite3_stmt* stmt = nullptr;
  bool ok = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_bind_text(stmt, 1, day.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_bind_text(stmt, 2, creative.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_DONE;
  if (!ok) {
    // The error text belongs to the connection, so it is read while the lock is held and before
    // finalizing.
    request_failures().report(spdlog::level::err, std::string("ads count: ") + sqlite3_errmsg(db_),
                              fmt::format("ads: could not count a {} of {}: {}", event, creative, sqlite3_errmsg(db_)));
  }
  sqlite3_finalize(stmt);
  return ok;
}

std::vector<AdStatRow> AdStats::rows() {
  std::vector<AdStatRow> out;
  std::lock_guard lock(mutex_);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_,
                         "SELECT day, creative, impressions, clicks, rewards FROM ad_counts"
                         " ORDER BY day DESC, creative",
                         -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return out;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    AdStatRow r;
    // SQLite owns this text only until the next step, so it is copied into the row.
    r.day = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    r.creative = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    r.impressions = sqlite3_column_int64(stmt, 2);
    r.clicks = sqlite3_column_int64(stmt, 3);
    r.rewards = sqlite3_column_int64(stmt, 4);
    out.push_back(std::move(r));
  }
  sqlite3_finalize(stmt);
  return out;
}

}  // namespace server
