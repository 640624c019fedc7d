/*
 * Turns the stored preferences into a single line of JSON, tagging each value with the type it is
 * held as.
 */
#include "app/bongaro/prefs_dump.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace bongaro::app {

std::string dump_preferences(const std::map<std::string, engine::PreferenceStore::Value>& values) {
  // The ordered type keeps insertion order, so keys follow the map's sorting and "type" precedes
  // "value".
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [key, value] : values) {
    nlohmann::ordered_json entry;
    if (const int* i = std::get_if<int>(&value)) {
      entry["type"] = "int";
      entry["value"] = *i;
    } else if (const float* f = std::get_if<float>(&value)) {
      entry["type"] = "float";
      // JSON has no NaN or infinity, so null is written while "type" still says float.
      entry["value"] = std::isfinite(*f) ? nlohmann::ordered_json(*f) : nlohmann::ordered_json(nullptr);
    } else {
      entry["type"] = "text";
      entry["value"] = std::get<std::string>(value);
    }
    out[key] = std::move(entry);
  }
  // Stored texts are not guaranteed UTF-8; replace bad bytes rather than fail the dump.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace bongaro::app
