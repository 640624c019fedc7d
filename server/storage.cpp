/*
 * Turns a JSON value into a sort key: numbers of every kind share one type, strings stay text, and
 * booleans, null, arrays and objects become monostate.
 */
#include "server/storage.h"

namespace server {

SortKey sort_key_of(const nlohmann::json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return static_cast<long double>(value.get<std::int64_t>());
  if (value.is_number_unsigned()) return static_cast<long double>(value.get<std::uint64_t>());
  if (value.is_number_float()) return static_cast<long double>(value.get<double>());
  if (value.is_string()) return value.get<std::string>();
  return std::monostate{};
}

}  // namespace server
