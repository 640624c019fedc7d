/*
 * Turns answer text into a checked JSON object and reads single members from it. parse_object
 * starts from raw text, object_of from a value parsed elsewhere; both fill the optional error when
 * they return nothing. The member readers return their fallback when the value is no object or
 * lacks the member, so callers need not test first.
 */
#include "src/online/ncmb_json.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/platform/json_shape.h"
#include "src/online/ncmb_request.h"

namespace bongaro::ncmb {

std::optional<nlohmann::json> parse_object(std::string_view text, std::string* error) {
  // Runs before the parse with the depth limit of 16; a non-empty reason ends the call before any
  // tree is built.
  if (std::string why = engine::json::check_shape(text, kMaxAnswerDepth); !why.empty()) {
    if (error) *error = std::move(why);
    return std::nullopt;
  }
  // Without exceptions: a broken answer is an expected input, not a program fault.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error comes back as a discarded value, so this test must precede
  // any use.
  if (value.is_discarded()) {
    if (error) *error = "the answer is not JSON";
    return std::nullopt;
  }
  if (!value.is_object()) {
    if (error) *error = "the answer is not a JSON object";
    return std::nullopt;
  }
  return value;
}

const nlohmann::json* object_of(const nlohmann::json* value, std::string_view why_not, std::string* error) {
  if (!value) {
    if (error) *error = why_not.empty() ? std::string("the answer is not JSON") : std::string(why_not);
    return nullptr;
  }
  if (!value->is_object()) {
    if (error) *error = "the answer is not a JSON object";
    return nullptr;
  }
  // This is the caller's own pointer, valid only as long as the caller's value.
  return value;
}

int int_member(const nlohmann::json& object, std::string_view name, int fallback) {
  if (!object.is_object()) return fallback;
  const auto it = object.find(name);
  if (it == object.end()) return fallback;
  constexpr auto lo = std::numeric_limits<int>::min();
  constexpr auto hi = std::numeric_limits<int>::max();
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    return v >= lo && v <= hi ? static_cast<int>(v) : fallback;
  }
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    return v <= static_cast<std::uint64_t>(hi) ? static_cast<int>(v) : fallback;
  }
  if (it->is_number_float()) {
    const double v = it->get<double>();
    // The range test must precede the cast, because converting an out-of-range double to int is
    // undefined. 7.0 gives 7, 7.5 fails the trunc test and 1e12 the range test.
    return std::isfinite(v) && v == std::trunc(v) && v >= lo && v <= hi ? static_cast<int>(v) : fallback;
  }
  return fallback;
}

std::string string_member(const nlohmann::json& object, std::string_view name, std::string fallback) {
  if (!object.is_object()) return fallback;
  const auto it = object.find(name);
  // The type is tested first because get would throw on a non-string; a number 5 gives the
  // fallback, not "5".
  if (it == object.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

}  // namespace bongaro::ncmb
