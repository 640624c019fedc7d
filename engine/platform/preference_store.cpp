/*
 * Keeps typed values in one map, filled from the backend on construction and handed to it whole by
 * flush(). Setters and deletes touch only the map and raise unsaved_, which a successful flush
 * lowers. The free functions at the end hold the pointer to the store in use, which starts at a
 * memory-only one.
 */
#include "engine/platform/preference_store.h"

#include "engine/core/log.h"

namespace engine {

PreferenceStore::PreferenceStore(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {
  if (backend_) values_ = backend_->load();
}

PreferenceStore::~PreferenceStore() = default;

int PreferenceStore::get_int(const std::string& key, int default_value) const {
  auto it = values_.find(key);
  if (it == values_.end()) return default_value;
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : default_value;
}

float PreferenceStore::get_float(const std::string& key, float default_value) const {
  auto it = values_.find(key);
  if (it == values_.end()) return default_value;
  // Types are not converted: after set_int("volume", 1), get_float("volume", 0.5f) gives 0.5,
  // because the variant holds an int.
  const float* v = std::get_if<float>(&it->second);
  return v ? *v : default_value;
}

std::string PreferenceStore::get_string(const std::string& key, const std::string& default_value) const {
  auto it = values_.find(key);
  if (it == values_.end()) return default_value;
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : default_value;
}

void PreferenceStore::set_int(const std::string& key, int value) {
  values_[key] = value;
  unsaved_ = true;
}
void PreferenceStore::set_float(const std::string& key, float value) {
  values_[key] = value;
  unsaved_ = true;
}
void PreferenceStore::set_string(const std::string& key, const std::string& value) {
  values_[key] = value;
  unsaved_ = true;
}
bool PreferenceStore::has_key(const std::string& key) const { return values_.count(key) != 0; }
void PreferenceStore::delete_key(const std::string& key) {
  values_.erase(key);
  unsaved_ = true;
}
void PreferenceStore::delete_all() {
  values_.clear();
  unsaved_ = true;
}

bool PreferenceStore::flush() {
  // Without a backend there is nothing to write, so this counts as success and lowers unsaved_,
  // but the listener does not run.
  if (!backend_ || backend_->save(values_)) {
    unsaved_ = false;
    if (backend_ && on_saved_) on_saved_();
    return true;
  }
  log::error("preference store: flush failed; values stay in memory");
  return false;
}

namespace {
// Until the application installs its store, reads and writes go to memory only.
PreferenceStore& fallback() {
  static PreferenceStore store;
  return store;
}
PreferenceStore*& current() {
  static PreferenceStore* store = &fallback();
  return store;
}
}  // namespace

PreferenceStore& preferences() { return *current(); }

// Stores the bare pointer, so the caller keeps ownership and must install another store, or null,
// before destroying this one.
void set_preferences(PreferenceStore* store) { current() = store ? store : &fallback(); }

}  // namespace engine
