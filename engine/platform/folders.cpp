#include "engine/platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/application_name.h"
#include "engine/core/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

fs::path& data_override() {
  static fs::path p;
  return p;
}

fs::path& cache_override() {
  static fs::path p;
  return p;
}

// Only absolute values count: a relative XDG variable is invalid and must be ignored.
fs::path absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || v[0] != '/') return {};
  return fs::path(v);
}

fs::path home_dir() {
  if (fs::path home = absolute_env("HOME"); !home.empty()) return home;
  // getpwuid_r puts the strings that pw points to into buf, so the path is copied out before buf
  // goes away.
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && result->pw_dir[0] == '/') {
    return fs::path(result->pw_dir);
  }
  return {};
}

// Creates every missing component of `dir` with mode 0700; existing folders are left as they are.
void ensure_private_dir(const fs::path& dir) {
  if (dir.empty()) return;
  fs::path partial;
  for (const fs::path& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0) {
      // mkdir applies the umask; a umask cannot widen 0700, so nothing more to do.
      continue;
    }
    const int err = errno;
    if (err == EEXIST) continue;
    // Some file systems answer otherwise for a folder that is there ("/" in a browser page).
    struct stat st {};
    if (::stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    log::error("folders: cannot create {}: {}", partial.string(), std::strerror(err));
    return;
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    log::error("folders: {} is not a folder", dir.string());
  }
}

fs::path default_base(const char* xdg_var, const char* home_relative) {
  const std::string& app = application_name();
  if (fs::path xdg = absolute_env(xdg_var); !xdg.empty()) return xdg / app;
  fs::path home = home_dir();
  if (home.empty()) {
    log::error("folders: no home folder known; using the current folder");
    return fs::path(".") / app;
  }
  return home / home_relative / app;
}

}  // namespace

fs::path data_dir_location() {
  return data_override().empty() ? default_base("XDG_DATA_HOME", ".local/share") : data_override();
}

fs::path data_dir() {
  fs::path dir = data_dir_location();
  ensure_private_dir(dir);
  return dir;
}

void set_data_dir(const fs::path& dir) { data_override() = dir; }

fs::path cache_dir() {
  fs::path dir;
  if (!cache_override().empty()) {
    dir = cache_override();
  } else if (!data_override().empty()) {
    // With data set to /tmp/x and no cache override, the cache is /tmp/x/cache, whatever
    // XDG_CACHE_HOME says.
    dir = data_override() / "cache";
  } else {
    dir = default_base("XDG_CACHE_HOME", ".cache");
  }
  ensure_private_dir(dir);
  return dir;
}

void set_cache_dir(const fs::path& dir) { cache_override() = dir; }

// Goes through data_dir(), so asking for the path also creates the folder.
fs::path preferences_path() { return data_dir() / kPreferencesFileName; }

}  // namespace engine
