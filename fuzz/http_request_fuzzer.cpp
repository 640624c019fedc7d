// Request bytes as a connection reads them: the strict head and body parsing, then what the
// API reads from the head before any signature check (query, host, timestamp).

#include "server/api/api.h"
#include "server/http/http_parse.h"
#include "server/base/timestamp.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  server::FrontLimits limits;
  limits.header_bytes = 4096;
  limits.target_bytes = 2048;
  limits.body_bytes = 4096;
  auto parsed = server::parse_request(std::string_view(reinterpret_cast<const char*>(data), size), limits);
  if (auto* request = std::get_if<server::HttpRequest>(&parsed)) {
    const auto question = request->target.find('?');
    try {
      server::decode_query(question == std::string::npos ? std::string_view() : std::string_view(request->target).substr(question + 1));
    } catch (const server::ApiError&) {
    }
    (void)server::host_without_port(request->header("Host").value_or(""));
    if (const auto stamp = request->header("X-NCMB-Timestamp")) {
      (void)server::parse_timestamp(*stamp);
      (void)server::timestamp_forms(*stamp);
    }
  } else {
    (void)server::refusal_response(std::get<server::Refusal>(parsed));
  }
  return 0;
}
