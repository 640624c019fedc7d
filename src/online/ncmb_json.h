#pragma once
// Lenient reading of the backend's JSON answers: members are looked up by name, a member that is
// absent or of the wrong type gives the default, members nobody asks for are ignored. Only text
// that is not a JSON object at all is a failure, and it is reported, never thrown.
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bongaro::ncmb {

// The answer text as a JSON object; nullopt and a reason in `error` for anything else.
std::optional<nlohmann::json> parse_object(std::string_view text, std::string* error = nullptr);

// The same test of a value parsed already (null when it could not be, `why_not` saying why).
const nlohmann::json* object_of(const nlohmann::json* value, std::string_view why_not, std::string* error = nullptr);

// A whole number that fits an int (2.0 counts, 2.5 and 3e10 do not); otherwise `fallback`.
int int_member(const nlohmann::json& object, std::string_view name, int fallback = 0);
// A JSON string; otherwise `fallback`.
std::string string_member(const nlohmann::json& object, std::string_view name, std::string fallback = {});

// Each element of the array member `name` read with `read`; an element that is not an object is
// read as an empty object, so positions still match the answer. Empty when the member is no array.
template <class T>
std::vector<T> list_member(const nlohmann::json& object, std::string_view name,
                           const std::function<T(const nlohmann::json&)>& read) {
  std::vector<T> out;
  if (!object.is_object()) return out;
  const auto it = object.find(name);
  if (it == object.end() || !it->is_array()) return out;
  out.reserve(it->size());
  static const nlohmann::json empty = nlohmann::json::object();
  for (const auto& element : *it) out.push_back(read(element.is_object() ? element : empty));
  return out;
}

}  // namespace bongaro::ncmb
