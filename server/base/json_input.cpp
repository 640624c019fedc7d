#include "server/base/json_input.h"

#include "server/base/api_error.h"

namespace server {

namespace {
// Depth of the deepest array or object, counting brackets outside strings. Stops early once
// over the limit so a hostile body costs no more than a scan.
bool depth_within(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > max_depth) return false;
        break;
      case ']':
      case '}': --depth; break;
      default: break;
    }
  }
  return true;
}
}  // namespace

nlohmann::json parse_json_limited(std::string_view text, int max_depth) {
  if (!depth_within(text, max_depth)) throw errors::bad_json("nested too deeply");
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception&) {
    // The parser's message quotes the input; keep it out of the answer.
    throw errors::bad_json("malformed or not UTF-8");
  }
}

bool is_valid_name(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!letter(name[0])) return false;
  for (char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

bool is_valid_object_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool is_reserved_member(std::string_view name) {
  return name == "objectId" || name == "createDate" || name == "updateDate";
}

namespace {
// SQLite's JSON functions end a string at U+0000, so such a string could be stored but never
// found again by its value: refuse it at the door.
bool has_nul(const nlohmann::json& v) {
  if (v.is_string()) return v.get_ref<const std::string&>().find('\0') != std::string::npos;
  if (v.is_array()) {
    for (const auto& e : v) {
      if (has_nul(e)) return true;
    }
  }
  if (v.is_object()) {
    for (const auto& [k, e] : v.items()) {
      if (k.find('\0') != std::string::npos || has_nul(e)) return true;
    }
  }
  return false;
}
}  // namespace

namespace {
// An ACL maps who ("*", a user's objectId, "role:…") to its rights; a right that is not a
// boolean would be stored and break every later check of the object.
void check_acl(const nlohmann::json& acl) {
  if (!acl.is_object()) throw errors::bad_json("acl must be an object");
  for (const auto& [who, rights] : acl.items()) {
    const std::string shown = who.size() > 64 ? who.substr(0, 64) + "…" : who;
    if (!rights.is_object()) throw errors::bad_json("acl." + shown + " must be an object");
    for (const char* right : {"read", "write"}) {
      const auto it = rights.find(right);
      if (it != rights.end() && !it->is_boolean()) {
        throw errors::bad_json("acl." + shown + "." + right + " must be true or false");
      }
    }
  }
}
}  // namespace

void check_members_body(const nlohmann::json& body) {
  if (!body.is_object()) throw errors::bad_json("the body must be a JSON object");
  for (const auto& [name, value] : body.items()) {
    if (is_reserved_member(name)) throw errors::reserved_member(name);
    if (!is_valid_name(name)) throw errors::bad_json("invalid member name");
    if (name == "acl") check_acl(value);
    if (has_nul(value)) throw errors::bad_json("strings may not contain U+0000");
  }
}

}  // namespace server
