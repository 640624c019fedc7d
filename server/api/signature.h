#pragma once
// The request signature of the mobile-backend protocol: HMAC-SHA256 over
//   METHOD \n HOST \n PATH \n PAIRS
// where PAIRS are the four fixed pairs (SignatureMethod, SignatureVersion,
// X-NCMB-Application-Key, X-NCMB-Timestamp) and the raw query pairs, sorted by name in byte
// order and joined with "&"; the digest is sent Base64-encoded.

#include <string>
#include <string_view>
#include <vector>

namespace server {

// Splits a raw query string (the text after "?", undecoded) into its "name=value" pieces,
// dropping empty pieces. The pieces stay exactly as received.
std::vector<std::string> split_raw_query(std::string_view raw_query);

// The text that is signed. raw_query_pairs are undecoded "name=value" pieces.
std::string signature_string(std::string_view method, std::string_view host, std::string_view path,
                             std::string_view timestamp, std::string_view app_key,
                             const std::vector<std::string>& raw_query_pairs);

// Base64 of HMAC-SHA256(client_key, signature_string(...)).
std::string compute_signature(std::string_view method, std::string_view host, std::string_view path,
                              std::string_view timestamp, std::string_view app_key,
                              const std::vector<std::string>& raw_query_pairs, std::string_view client_key);

std::string hmac_sha256_base64(std::string_view key, std::string_view message);

// Compares without an early exit, so the time taken tells nothing about where two texts differ.
bool constant_time_equals(std::string_view a, std::string_view b);

}  // namespace server
