#include "engine/platform/open_url.h"

#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

#include "engine/core/log.h"
#include "engine/platform/main_thread.h"

extern char** environ;

namespace engine {
namespace {

OpenUrlHandler& handler() {
  static OpenUrlHandler h;
  return h;
}

OpenUrlHandler& folder_handler() {
  static OpenUrlHandler h;
  return h;
}

std::string lower(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return r;
}

constexpr std::size_t kMaxUrlLength = 8192;

}  // namespace

bool is_openable_url(std::string_view url) {
  if (url.empty() || url.size() > kMaxUrlLength) return false;
  bool clean = std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
  if (!clean) return false;
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme = lower(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  if (scheme == "mailto") return !rest.empty();
  if (scheme != "http" && scheme != "https") return false;
  if (rest.substr(0, 2) != "//") return false;
  std::string_view authority = rest.substr(2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  return !authority.empty();
}

bool open_with_desktop(const std::string& url) {
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    log::error("open_url: cannot start xdg-open: {}", std::strerror(rc));
    return false;
  }
  // xdg-open hands the address over and exits; reap it so no zombie is left behind.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

bool open_url(const std::string& url) {
  if (!is_openable_url(url)) {
    log::warn("open_url: refused an address that is not http, https or mailto");
    return false;
  }
  log::info("open_url: {}", url);
  return handler() ? handler()(url) : open_with_desktop(url);
}

void set_open_url_handler(OpenUrlHandler h) { handler() = std::move(h); }

bool open_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
    log::warn("open_folder: not a folder: {}", folder.string());
    return false;
  }
  // An absolute path cannot be taken for an option by xdg-open.
  const std::string path = std::filesystem::absolute(folder, ec).string();
  if (ec) return false;
  log::info("open_folder: {}", path);
  return folder_handler() ? folder_handler()(path) : open_with_desktop(path);
}

void set_open_folder_handler(OpenUrlHandler h) { folder_handler() = std::move(h); }

void open_folder(const std::filesystem::path& folder, std::function<void(bool)> done, std::chrono::milliseconds settle) {
  auto finish = [done = std::move(done)](bool ok) {
    if (done) done(ok);
  };
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
    log::warn("open_folder: not a folder: {}", folder.string());
    finish(false);
    return;
  }
  const std::string path = std::filesystem::absolute(folder, ec).string();
  if (ec) {
    finish(false);
    return;
  }
  log::info("open_folder: {}", path);
  if (folder_handler()) {
    finish(folder_handler()(path));
    return;
  }
  std::string program = "xdg-open";
  std::string argument = path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ); rc != 0) {
    log::error("open_folder: cannot start xdg-open: {}", std::strerror(rc));
    finish(false);
    return;
  }
  // xdg-open's answer comes when it ends, which must not hold up the frame loop.
  std::thread([pid, settle, finish = std::move(finish)]() mutable {
    const auto until = std::chrono::steady_clock::now() + settle;
    int status = 0;
    pid_t got = 0;
    while ((got = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool ok = true;
    if (got == pid) {
      ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (!ok) log::warn("open_folder: xdg-open could not show the folder (status {})", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    platform::post_to_main([finish = std::move(finish), ok]() mutable { finish(ok); });
    if (got == 0)
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
  }).detach();
}

std::string url_escape(std::string_view text) {
  if (text.empty()) return {};
  // curl ignores the handle here; it only needs the bytes.
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (!escaped) return {};
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

}  // namespace engine
