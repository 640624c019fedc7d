/*
 * Keeps the application name in a function-local string, built with the default on first use, and
 * replaces it only with a name that passes the folder-name check.
 */
#include "engine/core/application_name.h"

#include "engine/core/log.h"

namespace engine {
namespace {

std::string& current() {
  static std::string name = kDefaultApplicationName;
  return name;
}

// Plain ranges keep the result independent of the locale, unlike isalnum.
bool valid_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

}  // namespace

bool set_application_name(std::string_view name) {
  bool ok = !name.empty() && name.size() <= 64 && name.front() != '.';
  for (char c : name) ok = ok && valid_char(c);
  if (!ok) {
    log::error("application name refused (it must be able to name a folder): \"{}\"", name.substr(0, 64));
    return false;
  }
  current().assign(name);
  return true;
}

const std::string& application_name() { return current(); }

}  // namespace engine
