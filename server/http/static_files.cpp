/*
 * Answers GET and HEAD requests below a path prefix with files from one folder, or with generated
 * entries held in memory. The caller asks handles first; answer then decodes and vets the path,
 * resolves it on disk and has load fetch the file. load keeps each file's bytes, gzip copy and
 * ETag in a cache guarded by the mutex, and reads the file again when its stat data changes.
 * Entries are const once shared, so answer can use one after the lock is gone, even if load has
 * since replaced it. The request headers then decide between the gzip copy, the plain bytes and a
 * 304.
 */
#include "server/http/static_files.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace server {

// Filled in completely before it is shared, then never changed: a changed file gets a new Entry.
// Generated entries leave gzipped empty and the three stat fields at zero.
struct StaticFiles::Entry {
  std::string bytes;
  std::string gzipped;  // empty: always sent as it is
  std::string etag;     // of the bytes; the gzipped copy's has "-gz" before its closing quote
  std::string content_type;
  // The file as it was read; a change on disk reads it again.
  std::int64_t mtime_ns = 0;
  // Size and inode catch a file that was swapped for another with the same modification time.
  std::uint64_t size = 0;
  std::uint64_t inode = 0;
};

namespace {

constexpr std::string_view kNotInstalled = "The web game is not installed on this server.\n";
constexpr std::string_view kNotFound = "Not found.\n";

HttpResponse text(int status, std::string_view body) {
  return HttpResponse{status, "text/plain; charset=utf-8", {{"X-Content-Type-Options", "nosniff"}}, std::string(body)};
}

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, which a plain char above 127 may have, hence the
  // unsigned parameter.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value 0 to 15, or -1 for anything that is not a hex digit, which the caller must test before
// combining two of them.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoded; nullopt for a broken escape or a NUL.
std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // Three characters are needed from the '%' on: "%2" at the end leaves two and is refused.
      if (s.size() - i < 3) return std::nullopt;
      const int hi = hex_digit(s[i + 1]);
      const int lo = hex_digit(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // "%2F" gives 2 * 16 + 15 = 47, a slash. It is decoded once only, so "%252e" becomes the
      // text "%2e" and not a dot.
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

// The decoded path below the prefix, or nullopt unless every segment is a plain name: no "." or
// "..", nothing hidden (a leading dot), no backslash, no empty segment.
std::optional<std::string> safe_relative(std::string_view rest) {
  // Decoding comes before the checks, so an escaped dot or slash is judged like a plain one:
  // "%2e%2e" fails as "..", and "a%2Fb" is split into two segments.
  auto path = percent_decode(rest);
  if (!path) return std::nullopt;
  // The bare prefix stands for its index page.
  if (path->empty()) return std::string("index.html");
  if (path->find('\\') != std::string::npos) return std::nullopt;
  std::size_t start = 0;
  while (true) {
    const auto end = std::min(path->find('/', start), path->size());
    const std::string_view segment(path->data() + start, end - start);
    // A trailing slash ends here too: after "js/" the last segment is empty, so folders are not
    // listed or given an index.
    if (segment.empty() || segment.front() == '.') return std::nullopt;
    if (end == path->size()) return path;
    start = end + 1;
  }
}

std::string quoted_hash(const std::string& bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int n = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &n, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  std::string etag = "\"";
  // Half of the 32-byte digest is used, which makes 32 hex digits between the quotes.
  for (unsigned int i = 0; i < 16 && i < n; ++i) etag += fmt::format("{:02x}", digest[i]);
  return etag + "\"";
}

// Matched by prefix because some types carry a charset after the name. PNG and JPEG are absent:
// they are compressed already.
bool compressible(std::string_view type) {
  return type.starts_with("text/") || type.starts_with("application/wasm") || type.starts_with("application/json") ||
         type.starts_with("application/octet-stream") || type.starts_with("application/manifest+json") ||
         type.starts_with("image/svg+xml") || type.starts_with("font/");
}

// gzip at the best level; empty when it would not be smaller.
std::string gzip(const std::string& bytes) {
  z_stream z{};
  // Adding 16 to the window bits of 15 asks zlib for a gzip header and trailer instead of its own
  // format.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib: cannot start compressing");
  }
  // With deflateBound's worst-case size as the buffer, a single deflate call with Z_FINISH can
  // complete the stream; anything but Z_STREAM_END is therefore an error.
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const auto written = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("zlib: compressing failed");
  // An empty input also ends here, since the gzip header alone is longer than it.
  if (written >= bytes.size()) return {};
  out.resize(written);
  return out;
}

// Takes the header's comma-separated list. The weak mark is dropped before comparing, so W/"ab"
// matches "ab"; splitting at commas is enough because the tags made here contain only hex digits
// and "-gz".
bool etag_matches(std::string_view if_none_match, std::string_view etag) {
  std::size_t start = 0;
  while (start <= if_none_match.size()) {
    const auto end = std::min(if_none_match.find(',', start), if_none_match.size());
    auto tag = trim(if_none_match.substr(start, end - start));
    if (tag == "*") return true;
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == etag) return true;
    // After the last item end is the size, so start goes one past it and the loop stops.
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string content_type_for(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".wasm", "application/wasm"},
      {".data", "application/octet-stream"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
  };
  // The suffixes below are in lower case, so INDEX.HTML is found as well. Each includes its dot,
  // which keeps "a.mjs" from matching ".js".
  const std::string lowered = lower(name);
  for (const auto& [suffix, type] : kTypes) {
    if (lowered.ends_with(suffix)) return std::string(type);
  }
  return "application/octet-stream";
}

bool accepts_gzip(std::string_view accept_encoding) {
  std::size_t start = 0;
  while (start <= accept_encoding.size()) {
    const auto end = std::min(accept_encoding.find(',', start), accept_encoding.size());
    const auto item = accept_encoding.substr(start, end - start);
    const auto semicolon = item.find(';');
    // Without a semicolon the position is npos and substr takes the whole item.
    const std::string coding = lower(trim(item.substr(0, semicolon)));
    if (coding == "gzip" || coding == "x-gzip" || coding == "*") {
      bool refused = false;
      if (semicolon != std::string_view::npos) {
        const std::string params = lower(item.substr(semicolon + 1));
        const auto q = params.find("q=");
        if (q != std::string::npos) {
          // q=0, q=0.0, q=0.000: refused; anything else above zero takes it.
          const auto value = trim(std::string_view(params).substr(q + 2));
          // In "0.5" the 5 is found, so gzip is taken; an empty value after "q=" does not refuse
          // it either.
          refused = !value.empty() && value.find_first_not_of("0.") == std::string_view::npos;
        }
      }
      return !refused;
    }
    start = end + 1;
  }
  return false;
}

StaticFiles::StaticFiles(std::string prefix, std::filesystem::path root, std::map<std::string, std::string> generated)
    : prefix_(std::move(prefix)) {
  // handles and answer both cut paths by the prefix's length and rely on the slash at each end.
  if (prefix_.empty() || prefix_.front() != '/' || prefix_.back() != '/') {
    throw std::invalid_argument("a path prefix starts and ends with '/'");
  }
  std::error_code ec;
  if (!root.empty() && std::filesystem::is_directory(root, ec)) {
    // answer compares resolved paths with this one component by component, so it has to be free of
    // symlinks itself.
    root_ = std::filesystem::canonical(root, ec);
    if (ec) root_.clear();
  }
  // Returning here leaves generated_ empty: without a folder the generated names are not served
  // either.
  if (root_.empty()) {
    spdlog::warn("no web game at {}: {} answers 404", root.empty() ? std::string("(none given)") : root.string(), prefix_);
    return;
  }
  for (auto& [name, bytes] : generated) {
    auto entry = std::make_shared<Entry>();
    entry->content_type = content_type_for(name);
    entry->etag = quoted_hash(bytes);
    entry->bytes = std::move(bytes);
    generated_.emplace(name, std::move(entry));
  }
  spdlog::info("serving the web game from {} at {}", root_.string(), prefix_);
}

StaticFiles::~StaticFiles() = default;

bool StaticFiles::handles(std::string_view target) const {
  const auto path = target.substr(0, target.find('?'));
  // For the prefix "/play/" this takes "/play", "/play?x=1" and "/play/a.js", but not "/player".
  return path.starts_with(prefix_) || path == std::string_view(prefix_).substr(0, prefix_.size() - 1);
}

std::shared_ptr<const StaticFiles::Entry> StaticFiles::load(const std::filesystem::path& file, const std::string& name) {
  struct stat st {};
  // Anything but a regular file, such as a folder, gives null and so a 404.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  // Taken before the file is read: if it changes in between, the entry keeps the older time and
  // the next request can notice. The other order could pair old bytes with the new time.
  const std::int64_t mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  // Held through reading and compressing, so simultaneous requests for a new file do that work
  // once while the others wait.
  std::lock_guard lock(mutex_);
  if (auto it = cache_.find(file); it != cache_.end()) {
    const auto& e = *it->second;
    if (e.mtime_ns == mtime_ns && e.size == static_cast<std::uint64_t>(st.st_size) && e.inode == st.st_ino) return it->second;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return nullptr;
  auto entry = std::make_shared<Entry>();
  entry->content_type = content_type_for(name);
  entry->etag = quoted_hash(bytes);
  if (compressible(entry->content_type)) entry->gzipped = gzip(bytes);
  entry->bytes = std::move(bytes);
  entry->mtime_ns = mtime_ns;
  entry->size = static_cast<std::uint64_t>(st.st_size);
  entry->inode = st.st_ino;
  cache_[file] = entry;
  return entry;
}

HttpResponse StaticFiles::answer(const HttpRequest& request) {
  if (request.method != "GET" && request.method != "HEAD") {
    HttpResponse r = text(405, "Only GET and HEAD.\n");
    r.headers.emplace_back("Allow", "GET, HEAD");
    return r;
  }
  if (root_.empty()) return text(404, kNotInstalled);
  const auto query_at = request.target.find('?');
  const std::string_view path = std::string_view(request.target).substr(0, query_at);
  // handles lets through only one path shorter than the prefix, the one lacking the final slash.
  if (path.size() < prefix_.size()) {
    // The folder without its slash: the page's relative addresses need it.
    HttpResponse r = text(301, "Moved.\n");
    // The query is kept: "/play?room=3" goes to "/play/?room=3".
    r.headers.emplace_back("Location", prefix_ + (query_at == std::string::npos ? "" : request.target.substr(query_at)));
    return r;
  }
  const auto relative = safe_relative(path.substr(prefix_.size()));
  if (!relative) return text(404, kNotFound);

  std::shared_ptr<const Entry> entry;
  const auto file = root_ / *relative;
  std::error_code ec;
  const auto real = std::filesystem::canonical(file, ec);
  if (!ec) {
    // A symlink may point anywhere: only what resolves inside the folder is served.
    const auto [mismatch, rest] = std::mismatch(root_.begin(), root_.end(), real.begin(), real.end());
    // Whole components are compared, so with the root /srv/web a file in /srv/web2 stops at the
    // last component; a text prefix would have let it pass.
    if (mismatch != root_.end()) return text(404, kNotFound);
    entry = load(real, *relative);
  } else if (auto g = generated_.find(*relative); g != generated_.end()) {
    // Reached only when the path does not resolve on disk, so a real file wins over a generated
    // one of the same name.
    entry = g->second;
  }
  if (!entry) return text(404, kNotFound);

  HttpResponse r;
  r.content_type = entry->content_type;
  const bool gzipped = !entry->gzipped.empty() && accepts_gzip(request.header("Accept-Encoding").value_or(""));
  // Two encodings are two different bodies, and a strong tag may name only one: "ab" becomes
  // "ab-gz" by cutting the closing quote and adding it again.
  const std::string etag = gzipped ? entry->etag.substr(0, entry->etag.size() - 1) + "-gz\"" : entry->etag;
  r.headers.emplace_back("ETag", etag);
  // The file names carry no hash, so every copy is checked again; an unchanged one costs a 304.
  r.headers.emplace_back("Cache-Control", "no-cache");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  // Sent with the plain copy too, because a cache must know that the choice depended on the
  // request.
  if (!entry->gzipped.empty()) r.headers.emplace_back("Vary", "Accept-Encoding");
  if (const auto inm = request.header("If-None-Match"); inm && etag_matches(*inm, etag)) {
    r.status = 304;
    return r;
  }
  if (gzipped) {
    r.headers.emplace_back("Content-Encoding", "gzip");
    r.body = entry->gzipped;
  } else {
    r.body = entry->bytes;
  }
  return r;
}

}  // namespace server
