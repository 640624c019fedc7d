#pragma once
// The SQLite file behind PreferenceStore::open(). Exposed for tests and tools that want to
// inspect what a load did; the game only calls PreferenceStore::open().
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "engine/platform/preference_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class PreferenceFile final : public PreferenceStore::Backend {
 public:
  explicit PreferenceFile(std::filesystem::path path);
  ~PreferenceFile() override;
  PreferenceFile(const PreferenceFile&) = delete;
  PreferenceFile& operator=(const PreferenceFile&) = delete;

  // Reads the stored set. A file whose content is unreadable is moved aside (see moved_to())
  // and a new empty file takes its place; other failures leave the file alone and make every
  // later save() fail, so nothing overwrites a file that could not be read.
  std::map<std::string, PreferenceStore::Value> load() override;
  // Replaces the stored set in one transaction (synchronous=FULL): either the whole new set or
  // the previous one survives a crash.
  bool save(const std::map<std::string, PreferenceStore::Value>& values) override;

  // Reads the store at `path` for a look only: nothing is created, moved, repaired or written,
  // not even beside the file. An empty optional, with the reason in `why`, when the store is
  // missing or cannot be read.
  static std::optional<std::map<std::string, PreferenceStore::Value>> inspect(const std::filesystem::path& path,
                                                                               std::string& why);

  const std::filesystem::path& path() const { return path_; }
  bool is_open() const { return db_ != nullptr; }
  // Where an unreadable file was moved by the last load(), if it was.
  const std::optional<std::filesystem::path>& moved_to() const { return moved_to_; }

 private:
  enum class Outcome { ok, bad_content, failed };
  Outcome open_and_read(std::map<std::string, PreferenceStore::Value>& out, std::string& why);
  // The checks and the rows of an open file; `fresh` when it is new and empty (no schema yet).
  static Outcome read_values(sqlite3* db, std::map<std::string, PreferenceStore::Value>& out, std::string& why,
                             bool& fresh);
  static Outcome check_header(sqlite3* db, std::string& why);
  // The outcome of an SQLite error `code`, its description in `why`.
  static Outcome failure(sqlite3* db, int code, std::string& why);
  static Outcome check_identity(sqlite3* db, std::string& why, bool& fresh);
  static Outcome check_integrity(sqlite3* db, std::string& why);
  static Outcome read_rows(sqlite3* db, std::map<std::string, PreferenceStore::Value>& out, std::string& why);
  static bool read_row(sqlite3_stmt* row, std::map<std::string, PreferenceStore::Value>& out, std::string& why);
  Outcome create_schema(std::string& why);
  int use_wal();
  bool move_aside(const std::string& why);
  void close();

  std::filesystem::path path_;
  sqlite3* db_ = nullptr;
  std::optional<std::filesystem::path> moved_to_;
  // The set the file holds now; a save of the same set writes nothing.
  std::optional<std::map<std::string, PreferenceStore::Value>> stored_;
};

}  // namespace engine
