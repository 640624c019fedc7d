/*
 * Builds signed requests for the data store without sending them. build_write, build_sign_up and
 * build_read check their path parts, compose the URL and body, and hand both to finish, which
 * signs the request and adds the headers. The signature covers the method, host, path, key,
 * timestamp and query, so the text that is signed must match the text that is sent; both come from
 * the same strings. A refused input comes back as an error text instead of a request.
 */
#include "src/online/ncmb_request.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

namespace bongaro {

const char* request_type_name(RequestType type) {
  switch (type) {
    case RequestType::GET: return "GET";
    case RequestType::POST: return "POST";
    case RequestType::PUT: return "PUT";
  }
  return nullptr;
}

namespace ncmb {
namespace {

// Letters, digits and the marks ( ) * - . _ ~ go out as they are. A space never gets here from
// escape, which turns it into a plus first.
bool needs_escape(unsigned char c) {
  if (c < 0x20 || c > 0x7E) return true;
  static constexpr std::string_view reserved = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
  return reserved.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string base64(const unsigned char* data, std::size_t size) {
  // Four characters per started group of three bytes: a 32-byte digest needs 4 * 11 = 44.
  // EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator.
  std::string out(4 * ((size + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(static_cast<std::size_t>(std::max(written, 0)));
  return out;
}

std::string base_url(const NCMBSettings& settings) { return endpoint(settings, "classes/"); }

}  // namespace

// Works byte by byte with lowercase hex, so each byte of a multi-byte UTF-8 character becomes its
// own %xx. For example {"a":1} becomes %7b%22a%22%3a1%7d.
std::string escape(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ') {
      out += '+';
    } else if (needs_escape(c)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

// Starts with an ampersand so that it can be appended to the signed parameters as it stands. The
// names stay in alphabetical order, and a limit of 0 leaves the limit out. A limit of 10, skip 0,
// order "-score" and where "{}" give &count=1&limit=10&order=-score&skip=0&where=%7b%7d.
std::string read_query(int limit, int skip, std::string_view order, std::string_view where) {
  if (limit != 0) {
    return fmt::format("&count={}&limit={}&order={}&skip={}&where={}", 1, limit, escape(order), skip, escape(where));
  }
  return fmt::format("&count={}&order={}&skip={}&where={}", 1, escape(order), skip, escape(where));
}

// UTC with milliseconds, taken apart by rounding down. 1500 ms after the epoch gives
// 1970-01-01T00%3A00%3A01.500Z.
std::string timestamp_text(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(t);
  const auto day = floor<days>(ms);
  const year_month_day date{day};
  const hh_mm_ss time{ms - day};
  // The colons go out already encoded: the header and the signed pair carry this same text.
  return fmt::format("{:04}-{:02}-{:02}T{:02}%3A{:02}%3A{:02}.{:03}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(), time.subseconds().count());
}

std::string endpoint(const NCMBSettings& settings, std::string_view path) {
  return fmt::format("{}://{}/{}/{}", API_PROTOCOL, settings.apiHost, API_VERSION, path);
}

std::string param_string(const NCMBSettings& settings, std::string_view timestamp) {
  return fmt::format("{}={}&{}={}&{}={}&{}={}", KEY_SIGNATURE_METHOD, VAL_SIGNATURE_METHOD, KEY_SIGNATURE_VERSION,
                     VAL_SIGNATURE_VERSION, KEY_APPLICATION, settings.applicationKey, KEY_TIMESTAMP, timestamp);
}

// Four lines: method, host, path without host or query, and the parameters. The query is taken
// from `query_text`, not cut from the URL, because it has to follow the fixed parameters with an
// ampersand where the URL has a question mark. Without a question mark in the URL, `query_text` is
// ignored.
std::string signature_string(const NCMBSettings& settings, std::string_view method, std::string_view url,
                             std::string_view query_text, std::string_view timestamp) {
  const std::string prefix = fmt::format("{}://{}", API_PROTOCOL, settings.apiHost);
  std::string_view path = url;
  if (path.substr(0, prefix.size()) == prefix) path.remove_prefix(prefix.size());
  const std::size_t question = path.find('?');
  const bool has_query = question != std::string_view::npos;
  if (has_query) path = path.substr(0, question);
  std::string params = param_string(settings, timestamp);
  if (has_query) params += query_text;
  return fmt::format("{}\n{}\n{}\n{}", method, settings.apiHost, path, params);
}

// HMAC-SHA256 of the signature string under the client key, in base64.
std::string signature(const NCMBSettings& settings, std::string_view method, std::string_view url,
                      std::string_view query_text, std::string_view timestamp) {
  const std::string message = signature_string(settings, method, url, query_text, timestamp);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  const unsigned char* ok =
      HMAC(EVP_sha256(), settings.clientKey.data(), static_cast<int>(settings.clientKey.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &digest_size);
  if (!ok) return {};  // the backend refuses an empty signature, so the failure shows as an error answer
  return base64(digest, digest_size);
}

// Ids and class names go into the URL unescaped, so a slash, question mark, dot or percent sign is
// refused here; any of them could change which path is requested.
bool is_safe_path_segment(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

namespace {

PreparedRequest finish(const NCMBSettings& settings, RequestType type, std::string url, std::string query_text,
                       std::string body, std::string_view timestamp) {
  PreparedRequest r;
  r.type = type;
  // The arguments are moved into the result first, so the signature below has to read them from
  // `r`.
  r.url = std::move(url);
  r.query_text = std::move(query_text);
  r.body = std::move(body);
  r.timestamp = std::string(timestamp);
  const char* method = request_type_name(type);
  r.headers = {
      {KEY_APPLICATION, settings.applicationKey},
      {KEY_TIMESTAMP, r.timestamp},
      {KEY_SIGNATURE, signature(settings, method, r.url, r.query_text, r.timestamp)},
      {KEY_CONTENT_TYPE, VAL_CONTENT_TYPE},
  };
  // Sent as a header but not part of the signed text.
  if (!settings.sessionToken.empty()) r.headers.emplace_back(KEY_SESSION_TOKEN, settings.sessionToken);
  return r;
}

}  // namespace

// POST creates an object and ignores `id`; PUT needs one and appends it, as in classes/Score/abc.
BuildResult build_write(const NCMBSettings& settings, RequestType type, std::string_view id,
                        std::string_view class_name, std::string body, std::string_view timestamp) {
  if (type != RequestType::POST && type != RequestType::PUT) return {std::nullopt, "タイプ指定ミス"};
  // The refused name is escaped in the message, so control bytes in it show as %xx.
  if (!is_safe_path_segment(class_name)) return {std::nullopt, fmt::format("invalid class name \"{}\"", escape(class_name))};
  std::string url = base_url(settings) + std::string(class_name);
  if (type == RequestType::PUT) {
    if (!is_safe_path_segment(id)) return {std::nullopt, fmt::format("invalid object id \"{}\"", escape(id))};
    url += "/" + std::string(id);
  }
  return {finish(settings, type, std::move(url), {}, std::move(body), timestamp), {}};
}

BuildResult build_sign_up(const NCMBSettings& settings, std::string_view anonymous_id, std::string_view timestamp) {
  if (anonymous_id.empty() || !is_safe_path_segment(anonymous_id)) return {std::nullopt, "invalid anonymous id"};
  // Gives {"authData":{"anonymous":{"id":"..."}}}.
  const nlohmann::json body = {{"authData", {{"anonymous", {{"id", std::string(anonymous_id)}}}}}};
  return {finish(settings, RequestType::POST, endpoint(settings, "users"), {}, body.dump(), timestamp), {}};
}

// 16 random bytes as 32 hex digits. When the generator fails the id is empty, which build_sign_up
// refuses.
std::string random_anonymous_id() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static constexpr char hex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id.push_back(hex[b >> 4]);
    id.push_back(hex[b & 0xF]);
  }
  return id;
}

// An empty `id` queries the whole class; otherwise the id is appended to the path. The query goes
// along in both cases.
BuildResult build_read(const NCMBSettings& settings, std::string_view id, std::string_view class_name, int limit,
                       int skip, std::string_view order, std::string_view where, std::string_view timestamp) {
  if (!is_safe_path_segment(class_name)) return {std::nullopt, fmt::format("invalid class name \"{}\"", escape(class_name))};
  std::string url = base_url(settings) + std::string(class_name);
  if (!id.empty()) {
    if (!is_safe_path_segment(id)) return {std::nullopt, fmt::format("invalid object id \"{}\"", escape(id))};
    url += "/" + std::string(id);
  }
  std::string query = read_query(limit, skip, order, where);
  // The leading ampersand gives way to the question mark in the URL, while finish gets the query
  // with it still in place for signing.
  url += "?" + query.substr(1);
  return {finish(settings, RequestType::GET, std::move(url), std::move(query), {}, timestamp), {}};
}

}  // namespace ncmb
}  // namespace bongaro
