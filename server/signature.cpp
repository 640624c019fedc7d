/*
 * Computes the request signature: the query is cut into raw pairs, joined with four fixed pairs in
 * sorted order, put under method, host and path, and run through HMAC-SHA256 into Base64. The
 * pairs stay undecoded throughout, since signer and checker must hash the same bytes.
 */
#include "server/signature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <stdexcept>

namespace server {

namespace {
// A pair without '=' is its own name: find gives npos, and substr then takes the whole text.
std::string_view pair_name(std::string_view pair) { return pair.substr(0, pair.find('=')); }
}  // namespace

std::vector<std::string> split_raw_query(std::string_view raw_query) {
  std::vector<std::string> pairs;
  while (!raw_query.empty()) {
    const auto amp = raw_query.find('&');
    const auto piece = raw_query.substr(0, amp);
    // Empty pieces are dropped, so "a=1&&b=2&" gives a=1 and b=2.
    if (!piece.empty()) pairs.emplace_back(piece);
    if (amp == std::string_view::npos) break;
    raw_query.remove_prefix(amp + 1);
  }
  return pairs;
}

std::string signature_string(std::string_view method, std::string_view host, std::string_view path,
                             std::string_view timestamp, std::string_view app_key,
                             const std::vector<std::string>& raw_query_pairs) {
  std::vector<std::string> pairs;
  pairs.reserve(raw_query_pairs.size() + 4);
  pairs.push_back("SignatureMethod=HmacSHA256");
  pairs.push_back("SignatureVersion=2");
  pairs.push_back(std::string("X-NCMB-Application-Key=").append(app_key));
  pairs.push_back(std::string("X-NCMB-Timestamp=").append(timestamp));
  // The sort compares names only and is stable, so "a=2&a=1" keeps its order, and a query pair
  // named like one of the four fixed ones comes after it.
  pairs.insert(pairs.end(), raw_query_pairs.begin(), raw_query_pairs.end());
  // std::string_view compares as unsigned bytes (char_traits<char>::compare is memcmp-like).
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const std::string& a, const std::string& b) { return pair_name(a) < pair_name(b); });

  std::string text;
  text.reserve(256);
  text.append(method).append("\n").append(host).append("\n").append(path).append("\n");
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i != 0) text.push_back('&');
    text.append(pairs[i]);
  }
  return text;
}

std::string hmac_sha256_base64(std::string_view key, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_len = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &digest_len) == nullptr) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  // Base64 turns each three bytes begun into four characters: 32 bytes give 4 * (34 / 3) = 44.
  // EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator.
  std::string encoded(4 * ((digest_len + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, static_cast<int>(digest_len));
  encoded.resize(static_cast<std::size_t>(n));
  return encoded;
}

std::string compute_signature(std::string_view method, std::string_view host, std::string_view path,
                              std::string_view timestamp, std::string_view app_key,
                              const std::vector<std::string>& raw_query_pairs, std::string_view client_key) {
  return hmac_sha256_base64(client_key, signature_string(method, host, path, timestamp, app_key, raw_query_pairs));
}

bool constant_time_equals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;  // lengths are public (a signature is always 44 characters)
  // An empty view may hold a null pointer, which is kept away from CRYPTO_memcmp.
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace server
