#pragma once
// What every HTTP client of the platform checks and logs the same way, whatever carries the bytes.
#include <string>
#include <string_view>

#include "engine/platform/http.h"

namespace engine::http::checks {

std::string trim(std::string_view s);
std::string lower(std::string_view s);
// A header name as HTTP allows it.
bool is_token(std::string_view name);
// A header value without line breaks or NUL.
bool is_safe_value(std::string_view value);
bool has_header(const Headers& headers, std::string_view name);
// The address without its query and fragment, which may carry tokens.
std::string loggable_url(const std::string& url);
std::string format_seconds(double seconds);
// "name=value, ..." with the values of secret headers redacted.
std::string describe_headers(const Headers& headers);

}  // namespace engine::http::checks
