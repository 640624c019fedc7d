#pragma once
// Integer lists and arrays kept in the preference store as text: an [MS-NRBF] stream in a
// buffer of 256 bytes or more, Base64-encoded whole.
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/state/int_list.h"

namespace bongaro {

using IntArray = std::vector<std::int32_t>;

// What Deserialize found: a value, a null root (no value, no error) or an error.
template <class T>
struct Deserialized {
  std::optional<T> value;
  std::string error;  // empty unless the text did not decode as a T
  bool ok() const { return error.empty(); }
};

template <class T>
concept StoredCollection = std::same_as<T, IntList> || std::same_as<T, IntArray>;

class PlayerPrefsUtility {
 public:
  PlayerPrefsUtility() = delete;

  static void SaveList(const std::string& key, const IntList& list);
  static void SaveArray(const std::string& key, std::span<const std::int32_t> array);

  // An absent key gives an empty list (capacity 0) or an array of length 0. A stored value that
  // does not decode gives the same, with a log line; the stored text is left as it is.
  static IntList LoadList(const std::string& key);
  static IntArray LoadArray(const std::string& key);

  static std::string Serialize(const IntList& list);
  static std::string Serialize(std::span<const std::int32_t> array);

  // Any text is safe: not Base64, a damaged or truncated stream, or a root of another type all
  // give an error, never a read outside the text.
  template <StoredCollection T>
  static Deserialized<T> Deserialize(std::string_view text);
};

template <>
Deserialized<IntList> PlayerPrefsUtility::Deserialize<IntList>(std::string_view text);
template <>
Deserialized<IntArray> PlayerPrefsUtility::Deserialize<IntArray>(std::string_view text);

}  // namespace bongaro
