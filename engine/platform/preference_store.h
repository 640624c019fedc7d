#pragma once
// Key-value preference store: int, float and text values. Writes stay in memory until flush();
// a flush replaces the stored state atomically and durably.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace engine {

class PreferenceStore {
 public:
  using Value = std::variant<int, float, std::string>;

  // Where flushed state goes. open() gives an SQLite-backed store; nullptr keeps it in memory.
  class Backend {
   public:
    virtual ~Backend() = default;
    virtual std::map<std::string, Value> load() = 0;
    virtual bool save(const std::map<std::string, Value>& values) = 0;
  };

  explicit PreferenceStore(std::unique_ptr<Backend> backend = nullptr);
  ~PreferenceStore();

  // Opens (or creates) the SQLite store file at `path` (see preference_file.h). A file whose
  // content cannot be read (not SQLite, damaged, truncated, another schema) is moved aside to
  // "<name>.bad-<n>" (never replacing an earlier one) with a log line, and the store starts
  // empty. When the file cannot be opened for another reason (locked, no permission), it is left
  // untouched, the store starts empty and every flush fails with a log line.
  static std::unique_ptr<PreferenceStore> open(const std::filesystem::path& path);

  // A value of another type than asked for reads as the default, like an absent key.
  int get_int(const std::string& key, int default_value = 0) const;
  float get_float(const std::string& key, float default_value = 0.0f) const;
  std::string get_string(const std::string& key, const std::string& default_value = {}) const;
  void set_int(const std::string& key, int value);
  void set_float(const std::string& key, float value);
  void set_string(const std::string& key, const std::string& value);
  bool has_key(const std::string& key) const;
  void delete_key(const std::string& key);
  void delete_all();

  // Writes the current values to the backend; false (with a log line) when that failed.
  bool flush();
  // Runs after every flush that reached the backend (a browser page then copies the file to its
  // lasting storage); empty: nothing.
  void set_on_saved(std::function<void()> listener) { on_saved_ = std::move(listener); }
  // Some value was set or deleted since the last successful flush (or the load).
  bool has_unsaved_changes() const { return unsaved_; }

  const std::map<std::string, Value>& entries() const { return values_; }

 private:
  std::map<std::string, Value> values_;
  std::unique_ptr<Backend> backend_;
  std::function<void()> on_saved_;
  bool unsaved_ = false;
};

// The store the running game reads and writes; set by the application (or a test).
PreferenceStore& preferences();
void set_preferences(PreferenceStore* store);

}  // namespace engine
