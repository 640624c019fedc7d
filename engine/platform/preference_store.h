#pragma once
// Key-value preference store: int, float and text values. Writes stay in memory until flush();
// a flush replaces the stored state atomically and durably.
#include <filesystem>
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

  // Opens (or creates) the store file at `path`. A file that cannot be opened or read is moved
  // aside (its name gets a ".bad-<n>" suffix) with a log line, and the store starts empty.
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

  const std::map<std::string, Value>& entries() const { return values_; }

 private:
  std::map<std::string, Value> values_;
  std::unique_ptr<Backend> backend_;
};

// The store the running game reads and writes; set by the application (or a test).
PreferenceStore& preferences();
void set_preferences(PreferenceStore* store);

}  // namespace engine
