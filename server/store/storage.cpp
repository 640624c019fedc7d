/*
 * Builds the answer text of a stored object, reduces member values to comparable keys and vets the
 * member names of indexes, without shared state.
 */
#include "server/store/storage.h"

#include <algorithm>

namespace server {

void append_object_json(std::string& out, const ObjectView& o) {
  out += "{\"objectId\":\"";
  out += o.object_id;
  out += "\",\"createDate\":\"";
  out += o.create_date;
  out += "\",\"updateDate\":\"";
  out += o.update_date;
  out += '"';
  // Without its opening brace, members joins the text and brings its own closing one: {"a":1} adds
  // ,"a":1}. An empty {} must add no comma.
  if (o.members.size() > 2) {  // "{...}" with at least one member
    out += ',';
    out.append(o.members.substr(1));
  } else {
    out += '}';
  }
}

SortKey sort_key_of(const nlohmann::json& value) {
  // is_number_integer() holds for unsigned values too; read as int64, one above 2^63-1 would turn
  // negative.
  if (value.is_number_integer() && !value.is_number_unsigned()) return static_cast<long double>(value.get<std::int64_t>());
  if (value.is_number_unsigned()) return static_cast<long double>(value.get<std::uint64_t>());
  if (value.is_number_float()) return static_cast<long double>(value.get<double>());
  if (value.is_string()) return value.get<std::string>();
  return std::monostate{};
}

std::vector<std::string> indexed_members(const std::vector<std::vector<std::string>>& indexes) {
  std::vector<std::string> members;
  for (const auto& index : indexes) {
    if (index.empty()) throw std::invalid_argument("an index needs at least one member");
    for (const auto& member : index) {
      if (is_builtin_member(member) || member.empty() || member.size() > 128 ||
          member.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
              std::string::npos) {
        throw std::invalid_argument("invalid index member name: " + member);
      }
      members.push_back(member);
    }
  }
  // unique() drops only neighbouring duplicates, hence the sort: {{"b","a"},{"a"}} gives a, b.
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());
  return members;
}

}  // namespace server
