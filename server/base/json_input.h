#pragma once
// Reading JSON that comes from outside: request bodies and query conditions.

#include <nlohmann/json.hpp>

#include <string_view>

namespace server {

inline constexpr int kMaxJsonDepth = 64;

// Parses text as JSON, refusing nesting deeper than max_depth before the parser sees it, as
// well as invalid UTF-8, numbers out of range and trailing data. Throws ApiError E400001.
nlohmann::json parse_json_limited(std::string_view text, int max_depth = kMaxJsonDepth);

// Names of classes and members: a letter, then letters, digits or "_", at most 128 in all.
// The restriction keeps every name usable as a storage path without any quoting.
bool is_valid_name(std::string_view name);

// Object ids in paths: 1 to 64 letters and digits.
bool is_valid_object_id(std::string_view id);

// Members the server maintains itself; a body may not set them.
bool is_reserved_member(std::string_view name);

// Checks a create or update body: a JSON object whose member names are valid and not
// reserved, with "acl" (when present) an object and no string holding U+0000. Throws ApiError (E400001, E403005).
void check_members_body(const nlohmann::json& body);

}  // namespace server
