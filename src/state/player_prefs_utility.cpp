/*
 * Carries integer lists and arrays between the preference store and the text codec. Saving
 * serializes the whole collection and sets it under its key. Loading finds the text, decodes it
 * and turns each failure into an empty result, so callers get a plain value and the log says what
 * went wrong.
 */
#include "src/state/player_prefs_utility.h"

#include <variant>

#include "engine/core/log.h"
#include "engine/platform/preference_store.h"

namespace bongaro {
namespace {

// The stored text of `key`, or an error when the key holds a number instead.
Deserialized<std::string> stored_text(const std::string& key) {
  Deserialized<std::string> out;
  const auto& entries = engine::preferences().entries();
  const auto it = entries.find(key);
  // An absent key leaves value and error both unset, which load tells apart from a failure.
  if (it == entries.end()) return out;
  if (const auto* text = std::get_if<std::string>(&it->second)) {
    out.value = *text;
  } else {
    out.error = "the key holds a number, not text";
  }
  return out;
}

template <class T>
T load(const std::string& key, const char* what) {
  auto text = stored_text(key);
  // A key that was never stored is not a fault, so this returns without a log line.
  if (text.ok() && !text.value) return T{};
  Deserialized<T> decoded;
  if (text.ok()) {
    decoded = PlayerPrefsUtility::Deserialize<T>(*text.value);
  } else {
    decoded.error = text.error;
  }
  if (!decoded.ok()) {
    engine::log::warn("state: stored \"{}\" does not decode as {} ({}); it loads as empty and stays stored until saved again",
                      key, what, decoded.error);
    return T{};
  }
  // Deserialize reports a null root as success without a value, so it must be caught before the
  // dereference below.
  if (!decoded.value) {
    engine::log::warn("state: stored \"{}\" holds null instead of {}; it loads as empty", key, what);
    return T{};
  }
  return std::move(*decoded.value);
}

}  // namespace

void PlayerPrefsUtility::SaveList(const std::string& key, const IntList& list) {
  engine::preferences().set_string(key, Serialize(list));
}

void PlayerPrefsUtility::SaveArray(const std::string& key, std::span<const std::int32_t> array) {
  engine::preferences().set_string(key, Serialize(array));
}

IntList PlayerPrefsUtility::LoadList(const std::string& key) { return load<IntList>(key, "an int list"); }

IntArray PlayerPrefsUtility::LoadArray(const std::string& key) { return load<IntArray>(key, "an int array"); }

}  // namespace bongaro
