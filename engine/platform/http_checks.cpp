/*
 * String helpers for HTTP requests: some test header names and values, the others turn headers,
 * addresses and times into log text. They keep no state. Header names are lowered before they are
 * compared, so case does not matter to the lookup or to the redaction.
 */
#include "engine/platform/http_checks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace engine::http {

const char* method_name(Method m) {
  switch (m) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
  }
  // Reached only by a value outside the enum, since each enumerator returns above.
  return "GET";
}

bool is_secret_header(std::string_view name) {
  // Words match anywhere in the lowered name: "X-Api-Key" is secret through "key", and so is
  // "Keyboard", since a needless redaction costs less than a leaked value.
  std::string n = checks::lower(name);
  for (const char* word : {"key", "signature", "secret", "token", "auth", "cookie", "password", "session"}) {
    if (n.find(word) != std::string::npos) return true;
  }
  return false;
}

namespace checks {

std::string trim(std::string_view s) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string lower(std::string_view s) {
  std::string r(s);
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF,
  // which bytes above 127 become where char is signed.
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return r;
}

bool is_token(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

bool is_safe_value(std::string_view value) {
  // The explicit length 3 keeps the NUL in the set; built from the bare literal, the view would
  // end before it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool has_header(const Headers& headers, std::string_view name) {
  std::string wanted = lower(name);
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return lower(h.first) == wanted; });
}

// The address without its query and fragment, which may carry tokens.
std::string loggable_url(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

std::string format_seconds(double seconds) {
  char text[32];
  // %g drops trailing zeros, so 30.0 gives "30 s" and 2.5 gives "2.5 s".
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

std::string describe_headers(const Headers& headers) {
  std::string out;
  for (const auto& [name, value] : headers) {
    if (!out.empty()) out += ", ";
    out += name + "=" + (is_secret_header(name) ? std::string("<redacted>") : value);
  }
  return out;
}

}  // namespace checks
}  // namespace engine::http
