#pragma once
// Strict reading of an HTTP/1.1 request, shared by the front's connections and the fuzz
// target: the parser's own checks, then the ones it leaves to its user.

#include "server/http/http_front.h"

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace server {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// An answer the front gives itself, after which it closes the connection.
struct Refusal {
  int status = 400;
  std::string message;
};

void apply_limits(RequestParser& parser, const FrontLimits& limits);

// The answer to a failed read, or nothing when the failure is the connection's own (closed,
// reset, timed out), which leaves no one to answer. A head over the limit before its request
// line was through is a target too long.
std::optional<Refusal> refusal_for(const boost::beast::error_code& ec, const RequestParser& parser,
                                   const FrontLimits& limits);

// What the parser leaves to its user, checked once the head is in: one Host, a body length
// that can be known, a target within its limit.
std::optional<Refusal> check_head(const RequestParser& parser, const FrontLimits& limits);

// Moves the finished request out of the parser.
HttpRequest take_request(RequestParser& parser, std::string remote_address);

// The JSON error answer of a refusal.
HttpResponse refusal_response(const Refusal& refusal);

// One whole request from bytes, as a connection would read it.
std::variant<HttpRequest, Refusal> parse_request(std::string_view bytes, const FrontLimits& limits);

}  // namespace server
