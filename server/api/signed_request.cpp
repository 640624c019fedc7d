/*
 * Signs a request from the sender's side: sign_request cuts the target at "?", stamps the time and
 * returns both header values. The query is signed exactly as it stands in the target, so values
 * must be escaped beforehand.
 */
#include "server/api/signed_request.h"

#include "server/api/signature.h"

#include <cstring>

namespace server {

std::string escape_query_value(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  static constexpr const char* special = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == ' ') {
      // A literal "+" is in the special list and becomes "%2b", so it stays distinct from a space.
      out.push_back('+');
    } else if (b < 0x20 || b > 0x7E || std::strchr(special, ch) != nullptr) {
      out.push_back('%');
      out.push_back(hex[b >> 4]);
      out.push_back(hex[b & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::string client_timestamp(Clock::time_point t) {
  std::string stamp = format_timestamp(t);
  std::string out;
  for (char c : stamp) {
    if (c == ':') {
      out += "%3A";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

SignedHeaders sign_request(std::string_view method, std::string_view host, std::string_view target,
                           std::string_view app_key, std::string_view client_key, Clock::time_point now) {
  const auto question = target.find('?');
  const auto path = target.substr(0, question);
  // Without the npos test, npos + 1 would wrap to 0 and the path would be signed as a query too.
  const auto query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  SignedHeaders h;
  h.timestamp = client_timestamp(now);
  // Signs the escaped timestamp, the same text the caller gets for the header.
  h.signature = compute_signature(method, host, path, h.timestamp, app_key, split_raw_query(query), client_key);
  return h;
}

}  // namespace server
