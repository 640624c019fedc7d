#include "engine/platform/preference_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/core/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Value = PreferenceStore::Value;

// Marks the file as ours ("BGOR") so that a foreign SQLite file is never mistaken for a store.
constexpr int kApplicationId = 0x42474f52;
constexpr int kSchemaVersion = 1;
enum ValueType : int { kInt = 0, kFloat = 1, kText = 2 };
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};
constexpr int kBusyTimeoutMs = 500;
constexpr std::size_t kMaxBytes = 100'000'000;  // below SQLite's default length limit

// Result codes that mean "this file's content is not a readable store", as opposed to a locked
// file, a full disk or a permission problem, where the file itself may be fine.
bool is_content_error(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  int prepare_rc() const { return rc_; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

std::string describe(sqlite3* db, int rc) {
  return fmt::format("{} ({})", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc);
}

// One integer pragma (application_id, user_version); the result code goes to `rc`.
int read_int_pragma(sqlite3* db, const char* sql, int& rc) {
  Statement st(db, sql);
  rc = st.prepare_rc();
  if (rc != SQLITE_OK) return 0;
  rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return 0;
  rc = SQLITE_OK;
  return sqlite3_column_int(st.get(), 0);
}

bool exists_no_follow(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// rename() that fails instead of replacing an existing target.
int rename_noreplace(const fs::path& from, const fs::path& to) {
#if defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  // File systems without RENAME_NOREPLACE: link() also refuses an existing target.
  if (::link(from.c_str(), to.c_str()) != 0) {
#if !defined(RENAME_NOREPLACE)
    // No hard links either (a browser page's file system, where this process is the only writer):
    // a look before the rename is as good.
    if (errno == ENOSYS || errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) {
      if (exists_no_follow(to)) return EEXIST;
      return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
#endif
    return errno;
  }
  if (::unlink(from.c_str()) != 0) return errno;
  return 0;
}

// Makes a rename durable: the folder entry itself must reach the disk. 0, or the errno of the
// step that failed.
int sync_dir(const fs::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

fs::path with_suffix(const fs::path& p, const std::string& suffix) {
  fs::path r = p;
  r += suffix;
  return r;
}

// A path as the path part of an SQLite URI: '%', '?' and '#' (and bytes outside printable ASCII)
// percent-encoded, so no part of a file name can turn into a URI parameter.
std::string encode_uri_path(const fs::path& p) {
  std::string out;
  for (unsigned char c : p.string()) {
    if (c == '%' || c == '?' || c == '#' || c < 0x21 || c > 0x7e) {
      out += fmt::format("%{:02X}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

// WAL with synchronous=FULL: every commit is on the disk before it returns, and a crash at any
// point leaves either the previous or the new set.
int PreferenceFile::use_wal() {
  int rc = exec(db_, "PRAGMA journal_mode=WAL");
  if (rc != SQLITE_OK) return rc;
  return exec(db_, "PRAGMA synchronous=FULL");
}

PreferenceFile::PreferenceFile(fs::path path) : path_(std::move(path)) {}

PreferenceFile::~PreferenceFile() { close(); }

void PreferenceFile::close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

std::map<std::string, Value> PreferenceFile::load() {
  close();
  moved_to_.reset();
  stored_.reset();
  std::map<std::string, Value> values;
  std::string why;
  Outcome outcome = open_and_read(values, why);
  if (outcome == Outcome::bad_content) {
    close();
    if (!move_aside(why)) {
      log::error("preference store: {} could not be read ({}) nor moved aside; running from defaults "
                 "without saving", path_.string(), why);
      return {};
    }
    values.clear();
    outcome = open_and_read(values, why);
    if (outcome == Outcome::bad_content) outcome = Outcome::failed;  // a fresh file must read back
  }
  if (outcome == Outcome::failed) {
    close();
    log::error("preference store: cannot open {} ({}); running from defaults without saving",
               path_.string(), why);
    return {};
  }
  stored_ = values;
  log::info("preference store: loaded {} keys from {}", values.size(), path_.string());
  return values;
}

// Looks at the first bytes before SQLite reads anything (an open connection has read nothing
// yet): SQLite would otherwise treat a log or journal beside a garbage file as its own and empty
// it on close, before that file could be moved aside. The bytes are read through SQLite's own
// descriptor: closing one of this process's own would drop every POSIX lock it holds on the
// file, those of a connection still open elsewhere in the process included.
PreferenceFile::Outcome PreferenceFile::check_header(sqlite3* db, std::string& why) {
  sqlite3_file* file = nullptr;
  int rc = sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
  if (rc != SQLITE_OK || file == nullptr || file->pMethods == nullptr) {
    why = describe(db, rc);
    return Outcome::failed;
  }
  // Reads past SQLite's core report no cause; the one that matters is a folder in the file's place.
  const auto io_failure = [&](int code) {
    struct stat st {};
    const char* name = sqlite3_db_filename(db, "main");
    why = name != nullptr && ::stat(name, &st) == 0 && S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : sqlite3_errstr(code);
    return Outcome::failed;
  };
  sqlite3_int64 size = 0;
  if ((rc = file->pMethods->xFileSize(file, &size)) != SQLITE_OK) return io_failure(rc);
  if (size == 0) return Outcome::ok;  // an empty file is a new store
  static constexpr char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  char header[sizeof kMagic] = {};
  if (size < static_cast<sqlite3_int64>(sizeof header)) {
    why = "not an SQLite file";
    return Outcome::bad_content;
  }
  if ((rc = file->pMethods->xRead(file, header, sizeof header, 0)) != SQLITE_OK) return io_failure(rc);
  if (std::memcmp(header, kMagic, sizeof header) != 0) {
    why = "not an SQLite file";
    return Outcome::bad_content;
  }
  return Outcome::ok;
}

PreferenceFile::Outcome PreferenceFile::open_and_read(std::map<std::string, Value>& out, std::string& why) {
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    why = describe(db_, rc);
    return is_content_error(rc) ? Outcome::bad_content : Outcome::failed;
  }
  if (Outcome header = check_header(db_, why); header != Outcome::ok) return header;
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  bool fresh = false;
  if (Outcome read = read_values(db_, out, why, fresh); read != Outcome::ok) return read;
  if ((rc = use_wal()) != SQLITE_OK) {
    why = describe(db_, rc);
    return is_content_error(rc) ? Outcome::bad_content : Outcome::failed;
  }
  return fresh ? create_schema(why) : Outcome::ok;
}

PreferenceFile::Outcome PreferenceFile::failure(sqlite3* db, int code, std::string& why) {
  why = describe(db, code);
  return is_content_error(code) ? Outcome::bad_content : Outcome::failed;
}

// Only reads until the file is known to be ours, so a file moved aside is moved unchanged.
PreferenceFile::Outcome PreferenceFile::read_values(sqlite3* db, std::map<std::string, Value>& out, std::string& why,
                                                    bool& fresh) {
  if (Outcome ours = check_identity(db, why, fresh); ours != Outcome::ok || fresh) return ours;
  if (Outcome whole = check_integrity(db, why); whole != Outcome::ok) return whole;
  return read_rows(db, out, why);
}

// Whether the file is ours, of this version, or new and empty (`fresh`).
PreferenceFile::Outcome PreferenceFile::check_identity(sqlite3* db, std::string& why, bool& fresh) {
  fresh = false;
  // The first read is the first statement: garbage shows up here as NOTADB.
  int rc = SQLITE_OK;
  int app_id = read_int_pragma(db, "PRAGMA application_id", rc);
  if (rc != SQLITE_OK) return failure(db, rc, why);
  int version = read_int_pragma(db, "PRAGMA user_version", rc);
  if (rc != SQLITE_OK) return failure(db, rc, why);
  Statement st(db, "SELECT count(*) FROM sqlite_schema");
  if (st.prepare_rc() != SQLITE_OK) return failure(db, st.prepare_rc(), why);
  rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return failure(db, rc, why);
  const int objects = sqlite3_column_int(st.get(), 0);

  if (app_id == 0 && version == 0 && objects == 0) {
    fresh = true;  // a new, empty file
    return Outcome::ok;
  }
  if (app_id != kApplicationId) {
    why = fmt::format("not a preference store (application id {:#x}, {} schema objects)", app_id, objects);
    return Outcome::bad_content;
  }
  if (version != kSchemaVersion) {
    why = fmt::format("unknown store version {}", version);
    return Outcome::bad_content;
  }
  return Outcome::ok;
}

// A truncated or damaged file can still answer the first pages; check every page before trusting it.
PreferenceFile::Outcome PreferenceFile::check_integrity(sqlite3* db, std::string& why) {
  Statement st(db, "PRAGMA quick_check");
  if (st.prepare_rc() != SQLITE_OK) return failure(db, st.prepare_rc(), why);
  int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return failure(db, rc, why);
  const unsigned char* first = sqlite3_column_text(st.get(), 0);
  std::string verdict = first ? reinterpret_cast<const char*>(first) : "";
  if (verdict != "ok") {
    why = "integrity check: " + verdict;
    return Outcome::bad_content;
  }
  return Outcome::ok;
}

PreferenceFile::Outcome PreferenceFile::read_rows(sqlite3* db, std::map<std::string, Value>& out, std::string& why) {
  Statement st(db, "SELECT key, type, value FROM prefs");
  if (st.prepare_rc() != SQLITE_OK) {
    int code = st.prepare_rc();
    why = describe(db, code);
    // A missing table or column in a file that calls itself ours is a wrong schema, not a lock.
    return (code & 0xff) == SQLITE_ERROR || is_content_error(code) ? Outcome::bad_content : Outcome::failed;
  }
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
    if (!read_row(st.get(), out, why)) return Outcome::bad_content;
  if (rc != SQLITE_DONE) return failure(db, rc, why);
  return Outcome::ok;
}

// One key with its value; false, with why, when the row does not hold what its type says.
bool PreferenceFile::read_row(sqlite3_stmt* s, std::map<std::string, Value>& out, std::string& why) {
  if (sqlite3_column_type(s, 0) != SQLITE_TEXT || sqlite3_column_type(s, 1) != SQLITE_INTEGER) {
    why = "a row with a malformed key or type";
    return false;
  }
  std::string key(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                  static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
  sqlite3_int64 type = sqlite3_column_int64(s, 1);
  int stored = sqlite3_column_type(s, 2);
  if (type == kInt && stored == SQLITE_INTEGER) {
    sqlite3_int64 v = sqlite3_column_int64(s, 2);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
      why = fmt::format("integer out of range for key \"{}\"", key);
      return false;
    }
    out[key] = static_cast<int>(v);
  } else if (type == kFloat && (stored == SQLITE_FLOAT || stored == SQLITE_NULL)) {
    // SQLite keeps NaN as NULL; a float key written as NaN reads back as NaN.
    out[key] = stored == SQLITE_NULL ? std::numeric_limits<float>::quiet_NaN()
                                     : static_cast<float>(sqlite3_column_double(s, 2));
  } else if (type == kText && stored == SQLITE_TEXT) {
    const unsigned char* text = sqlite3_column_text(s, 2);
    out[key] = std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(s, 2)));
  } else {
    why = fmt::format("value of key \"{}\" does not match its type {}", key, type);
    return false;
  }
  return true;
}

PreferenceFile::Outcome PreferenceFile::create_schema(std::string& why) {
  // One transaction: a crash while creating leaves an empty file, which is created again next time.
  const char* sql =
      "BEGIN IMMEDIATE;"
      "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID;"
      "PRAGMA application_id=1111969618;"
      "PRAGMA user_version=1;"
      "COMMIT;";
  static_assert(kApplicationId == 1111969618 && kSchemaVersion == 1, "keep the creation text in step");
  int rc = exec(db_, sql);
  if (rc != SQLITE_OK) {
    why = describe(db_, rc);
    exec(db_, "ROLLBACK");
    return is_content_error(rc) ? Outcome::bad_content : Outcome::failed;
  }
  return Outcome::ok;
}

bool PreferenceFile::move_aside(const std::string& why) {
  for (int n = 1; n < 100000; ++n) {
    fs::path target = with_suffix(path_, ".bad-" + std::to_string(n));
    bool taken = exists_no_follow(target);
    for (const char* c : kCompanions) taken = taken || exists_no_follow(with_suffix(target, c));
    if (taken) continue;
    int err = rename_noreplace(path_, target);
    if (err == EEXIST) continue;
    if (err != 0) {
      log::error("preference store: cannot move {} aside: {}", path_.string(), std::strerror(err));
      return false;
    }
    // A journal left beside the bad file belongs to it; a new file must not pick it up.
    bool companions_moved = true;
    for (const char* c : kCompanions) {
      fs::path from = with_suffix(path_, c);
      if (!exists_no_follow(from)) continue;
      if (int e = rename_noreplace(from, with_suffix(target, c)); e != 0) {
        log::error("preference store: cannot move {} aside: {}", from.string(), std::strerror(e));
        companions_moved = false;
      }
    }
    if (int e = sync_dir(path_.parent_path()); e != 0) {
      // The file is moved and the game goes on with a new one, but a crash now may bring the bad
      // file back under its own name.
      log::error("preference store: moving {} aside may not survive a crash: cannot sync its folder: {}",
                 path_.string(), std::strerror(e));
    }
    log::warn("preference store: {} could not be read ({}); moved it to {} and starting from defaults",
              path_.string(), why, target.string());
    moved_to_ = target;
    return companions_moved;
  }
  log::error("preference store: no free name to move {} aside", path_.string());
  return false;
}

bool PreferenceFile::save(const std::map<std::string, Value>& values) {
  if (!db_) {
    log::error("preference store: {} is not open; nothing saved", path_.string());
    return false;
  }
  if (stored_ && *stored_ == values) return true;

  int rc = exec(db_, "BEGIN IMMEDIATE");
  auto fail = [&](int code) {
    log::error("preference store: saving to {} failed: {}", path_.string(), describe(db_, code));
    if (!sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK");
    return false;
  };
  if (rc != SQLITE_OK) return fail(rc);
  if ((rc = exec(db_, "DELETE FROM prefs")) != SQLITE_OK) return fail(rc);
  Statement insert(db_, "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3)");
  if (insert.prepare_rc() != SQLITE_OK) return fail(insert.prepare_rc());
  sqlite3_stmt* s = insert.get();
  for (const auto& [key, value] : values) {
    const std::string* text = std::get_if<std::string>(&value);
    if (key.size() > kMaxBytes || (text && text->size() > kMaxBytes)) {
      log::error("preference store: key \"{}\" is too large to save", key.substr(0, 64));
      exec(db_, "ROLLBACK");
      return false;
    }
    sqlite3_reset(s);
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (const int* i = std::get_if<int>(&value)) {
      sqlite3_bind_int(s, 2, kInt);
      sqlite3_bind_int(s, 3, *i);
    } else if (const float* f = std::get_if<float>(&value)) {
      sqlite3_bind_int(s, 2, kFloat);
      sqlite3_bind_double(s, 3, static_cast<double>(*f));
    } else {
      const std::string& t = std::get<std::string>(value);
      sqlite3_bind_int(s, 2, kText);
      sqlite3_bind_text(s, 3, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
    }
    if ((rc = sqlite3_step(s)) != SQLITE_DONE) return fail(rc);
  }
  if ((rc = exec(db_, "COMMIT")) != SQLITE_OK) return fail(rc);
  stored_ = values;
  return true;
}

std::optional<std::map<std::string, Value>> PreferenceFile::inspect(const fs::path& path, std::string& why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    why = fmt::format("cannot read {}: {}", path.string(), std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno));
    return std::nullopt;
  }
  // Read-only opening still makes a write-ahead log and its index beside the file when they are
  // missing, and leaves them there. Without a log the file holds every committed change, so it is
  // read as unchangeable, which makes nothing; with one (the game runs, or stopped without
  // closing) the log's commits belong to the state and are read through it.
  const bool has_log = exists_no_follow(with_suffix(path, "-wal"));
  char* uri = sqlite3_mprintf("file:%s?%s", encode_uri_path(path).c_str(), has_log ? "mode=ro" : "immutable=1");
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(uri, &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  sqlite3_free(uri);
  std::map<std::string, Value> values;
  bool fresh = false;
  Outcome outcome = Outcome::failed;
  if (rc != SQLITE_OK) {
    why = describe(db, rc);
  } else if ((outcome = check_header(db, why)) == Outcome::ok) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    outcome = read_values(db, values, why, fresh);
  }
  sqlite3_close_v2(db);
  if (outcome != Outcome::ok) {
    why = fmt::format("cannot read {}: {}", path.string(), why);
    return std::nullopt;
  }
  return values;
}

std::unique_ptr<PreferenceStore> PreferenceStore::open(const fs::path& path) {
  return std::make_unique<PreferenceStore>(std::make_unique<PreferenceFile>(path));
}

}  // namespace engine
