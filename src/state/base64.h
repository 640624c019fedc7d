#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks). The decoder is strict:
// anything but canonical text of that form is refused, so a damaged stored value is noticed
// instead of read as different bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bongaro::base64 {

std::string encode(std::span<const std::uint8_t> bytes);

// nullopt for a length that is not a multiple of 4, a character outside the alphabet
// (whitespace included), misplaced padding or non-zero bits under the padding.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace bongaro::base64
