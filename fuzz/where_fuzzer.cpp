// Query strings as the API decodes them into a query: where, order, limit, skip and count.

#include "server/api/api.h"
#include "server/store/query.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)server::parse_query("bongaro_user", server::decode_query(text));
  } catch (const server::ApiError&) {
  }
  // The condition alone, as it arrives once decoded.
  try {
    (void)server::parse_where(text);
  } catch (const server::ApiError&) {
  }
  return 0;
}
