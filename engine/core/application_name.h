#pragma once
// The running application's name, which the game gives the engine at start: it names the data and
// cache folders, the window and saved screenshots. The engine itself names no application.
#include <string>
#include <string_view>

namespace engine {

// A name must be usable as one folder name on every system: 1 to 64 ASCII letters, digits, '-',
// '_' or '.', not starting with '.'. Returns false and keeps the current name otherwise.
bool set_application_name(std::string_view name);
// kDefaultApplicationName until set_application_name() succeeds.
const std::string& application_name();
inline constexpr const char* kDefaultApplicationName = "app";

}  // namespace engine
