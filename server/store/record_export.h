#pragma once
// Taking records out: every object of a class as JSON lines, in the form a GET answers
// (objectId, createDate, updateDate and every member, "acl" included), which import reads back.

#include "server/store/storage.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace server {

// Calls line with each object of the class, oldest first (ties in insertion order), all from
// one consistent snapshot: one statement of storage. Returns how many there were.
std::int64_t export_json_lines(Storage& storage, const std::string& class_name,
                               const std::function<void(std::string_view)>& line);

}  // namespace server
