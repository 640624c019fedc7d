// Request bodies as the API reads them before a create or an update.

#include "server/base/api_error.h"
#include "server/base/json_input.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto body = server::parse_json_limited(std::string_view(reinterpret_cast<const char*>(data), size));
    server::check_members_body(body);
  } catch (const server::ApiError&) {
  }
  return 0;
}
