/*
 * Decides which web and mail addresses may leave the program, and passes addresses and folders on
 * to the desktop or to a replacement handler. Two function-local slots hold the replacements, one
 * for addresses and one for folders; the setters fill them and the open functions read them on
 * every call. An address must pass is_openable_url() before either route sees it, while a folder
 * must exist and is made absolute first. url_escape() stands apart and prepares text for use
 * inside a query.
 */
#include "engine/platform/open_url.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "engine/core/log.h"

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
  // tolower() is undefined for negative values, so each byte goes through unsigned char.
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return r;
}

constexpr std::size_t kMaxUrlLength = 8192;

}  // namespace

bool is_openable_url(std::string_view url) {
  if (url.empty() || url.size() > kMaxUrlLength) return false;
  // Bytes from 0x80 up pass, so unescaped UTF-8 is accepted.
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
  // For "//host/a?b" this leaves "host"; for "///a" it leaves nothing, and the address is refused.
  // Without a delimiter, find_first_of() gives npos and the whole rest is kept.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  return !authority.empty();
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
  // Lets every path below report its result without testing for an empty `done`.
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
    // A replacement handler answers synchronously, so `done` runs before this function returns.
    finish(folder_handler()(path));
    return;
  }
  start_folder_viewer(path, std::move(finish), settle);
}

std::string url_escape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // One byte becomes three characters: a space, 0x20, gives "%20", and a two-byte UTF-8
      // character gives two such groups.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace engine
