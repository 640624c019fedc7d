/*
 * Turns raw HTTP bytes into a plain HttpRequest, or into a Refusal holding the status and text to
 * answer with. A parser is given its size limits before it reads; an error on the way is mapped to
 * a status, and a head that parsed is still checked for what the parser lets through. Only a
 * finished parser is emptied into a request. parse_request runs that whole order over a byte
 * string, and refusal_response gives a refusal its JSON form.
 */
#include "server/http/http_parse.h"

#include "server/base/api_error.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <fmt/format.h>

namespace server {

namespace http = boost::beast::http;

// Names are compared without regard to case, and the first match wins when a header is repeated.
std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (boost::beast::iequals(n, boost::beast::string_view(name.data(), name.size()))) return v;
  }
  return std::nullopt;
}

void apply_limits(RequestParser& parser, const FrontLimits& limits) {
  // The parser's header limit is 32 bits wide, so a larger setting is capped first: 4294967296
  // would otherwise be cast to 0.
  parser.header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(limits.header_bytes, UINT32_MAX)));
  parser.body_limit(limits.body_bytes);
}

std::optional<Refusal> refusal_for(const boost::beast::error_code& ec, const RequestParser& parser,
                                   const FrontLimits& limits) {
  if (ec == http::error::header_limit) {
    // The parser takes the request line first; a method is known once it has.
    if (parser.get().method() == http::verb::unknown && parser.get().method_string().empty()) {
      return Refusal{414, "Request URI is too long."};
    }
    return Refusal{431, fmt::format("Request headers are larger than {} bytes.", limits.header_bytes)};
  }
  if (ec == http::error::body_limit) {
    return Refusal{413, fmt::format("Request body is larger than {} bytes.", limits.body_bytes)};
  }
  // The three exceptions share the parser's error category but mean that input stopped, not that
  // it was wrong, so they end in nullopt as a socket error does.
  if (ec.category() == http::make_error_code(http::error::bad_field).category() && ec != http::error::end_of_stream &&
      ec != http::error::partial_message && ec != http::error::need_more) {
    return Refusal{400, "Malformed request: " + ec.message() + "."};
  }
  return std::nullopt;
}

std::optional<Refusal> check_head(const RequestParser& parser, const FrontLimits& limits) {
  const auto& head = parser.get();
  if (head.target().size() > limits.target_bytes) return Refusal{414, "Request URI is too long."};
  const auto hosts = head.count(http::field::host);
  if (hosts == 0) return Refusal{400, "Malformed request: the Host header is missing."};
  if (hosts > 1) return Refusal{400, "Malformed request: the Host header is repeated."};
  // One length, as for Host: a second one, even the same, is how requests are smuggled past
  // a proxy that reads the other.
  if (head.count(http::field::content_length) > 1) {
    return Refusal{400, "Malformed request: the Content-Length header is repeated."};
  }
  // A coding other than chunked alone leaves the body's end unknown: whatever follows would be
  // read as the next request.
  const auto codings = head.count(http::field::transfer_encoding);
  // chunked() only tells that the last coding is chunked, so the text is compared too: "gzip,
  // chunked" passes the first test and fails the second.
  if (codings > 1 || (codings == 1 && !(parser.chunked() && boost::beast::iequals(head[http::field::transfer_encoding], "chunked")))) {
    return Refusal{400, "Malformed request: only Transfer-Encoding: chunked is understood."};
  }
  return std::nullopt;
}

HttpRequest take_request(RequestParser& parser, std::string remote_address) {
  auto message = parser.release();
  HttpRequest r;
  r.method = std::string(message.method_string());
  r.target = std::string(message.target());
  r.headers.reserve(16);
  // Order and repeated names are kept.
  for (const auto& field : message) r.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  r.body = std::move(message.body());
  r.remote_address = std::move(remote_address);
  return r;
}

HttpResponse refusal_response(const Refusal& refusal) {
  HttpResponse r;
  r.status = refusal.status;
  r.content_type = "application/json; charset=utf-8";
  // Status 414 gives the code "E414001".
  r.body = error_body(fmt::format("E{:03d}001", refusal.status), refusal.message);
  return r;
}

std::variant<HttpRequest, Refusal> parse_request(std::string_view bytes, const FrontLimits& limits) {
  RequestParser parser;
  apply_limits(parser, limits);
  // Eager lets one put() go on from the head into the body, so body bytes may already be consumed
  // when check_head runs.
  parser.eager(true);
  bool head_checked = false;
  while (!parser.is_done()) {
    boost::beast::error_code ec;
    const auto used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
    bytes.remove_prefix(used);
    // need_more after some progress is worth another put() with the rest; once nothing is taken,
    // no further call could change that.
    if (ec == http::error::need_more || (!ec && used == 0)) {
      if (used == 0) break;  // the input ended before the request did
      continue;
    }
    if (ec) {
      if (auto refusal = refusal_for(ec, parser, limits)) return *refusal;
      return Refusal{400, "Malformed request: " + ec.message() + "."};
    }
    if (parser.is_header_done() && !head_checked) {
      head_checked = true;
      if (auto refusal = check_head(parser, limits)) return *refusal;
    }
  }
  if (!parser.is_done()) return Refusal{400, "Malformed request: it ends early."};
  return take_request(parser, "");
}

}  // namespace server
