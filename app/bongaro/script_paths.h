#pragma once
// The objects scripts name: a name or a path of names, as engine::find takes them, where any name
// may carry an index for one of several active objects of that name ("buttonUnit[3]", from 0).
#include <string>
#include <string_view>

namespace engine {
class Object;
}

namespace bongaro::app {

// Empty when `path` is well formed; otherwise why not ("buttonUnit[x]").
std::string check_script_path(std::string_view path);

// The active object the path names, or null.
engine::Object* find_script_object(std::string_view path);

}  // namespace bongaro::app
