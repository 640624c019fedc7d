/*
 * Builds the text of a request and signs it with HMAC-SHA256. compute_signature hands the query
 * pieces to signature_string and its result to hmac_sha256_base64; splitting the query beforehand
 * is left to the caller. The hash algorithm is shared by the whole process and each thread has its
 * own digest context, so concurrent calls do not disturb each other. OpenSSL failures surface as
 * std::runtime_error.
 */
#include "server/api/signature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace server {

namespace {
// A piece without "=" counts as all name: find() gives npos and substr keeps the whole text.
std::string_view pair_name(std::string_view pair) { return pair.substr(0, pair.find('=')); }
}  // namespace

std::vector<std::string> split_raw_query(std::string_view raw_query) {
  std::vector<std::string> pairs;
  while (!raw_query.empty()) {
    const auto amp = raw_query.find('&');
    const auto piece = raw_query.substr(0, amp);
    // "a=1&&b=2&" gives "a=1" and "b=2"; a piece such as "a" or "a=" is kept.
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
  // The sort compares names alone, since "=" would disturb the order of whole pairs: "a=1" belongs
  // before "a-b=2", though "-" is a smaller byte than "=". It is stable, so repeated names keep
  // the order they were received in.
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

namespace {
// SHA-256 fetched once: OpenSSL 3 looks an algorithm up under a lock on every implicit use,
// which under many threads costs more than the hashing.
const EVP_MD* sha256() {
  // Null if the fetch fails, which hmac_sha256_base64 checks before hashing. The object is kept
  // until the process ends.
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Hashes a followed by b as one message, sparing the caller a joined copy. `out` needs room for 32
// bytes. Initialising anew each time lets one context serve successive digests.
void digest(EVP_MD_CTX* ctx, std::string_view a, std::string_view b, unsigned char* out) {
  unsigned int n = 0;
  if (EVP_DigestInit_ex2(ctx, sha256(), nullptr) != 1 || EVP_DigestUpdate(ctx, a.data(), a.size()) != 1 ||
      EVP_DigestUpdate(ctx, b.data(), b.size()) != 1 || EVP_DigestFinal_ex(ctx, out, &n) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
}
}  // namespace

// HMAC (RFC 2104) over SHA-256, on a per-thread digest context.
std::string hmac_sha256_base64(std::string_view key, std::string_view message) {
  thread_local std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  if (!ctx || sha256() == nullptr) throw std::runtime_error("SHA-256 is not available");
  constexpr std::size_t kBlock = 64;
  unsigned char key_block[kBlock] = {};
  // A key of up to 64 bytes is used as it is, a longer one as its 32-byte digest; the zeroed block
  // supplies the padding in both cases.
  if (key.size() > kBlock) {
    digest(ctx.get(), key, {}, key_block);
  } else {
    std::memcpy(key_block, key.data(), key.size());
  }
  unsigned char pad[kBlock];
  for (std::size_t i = 0; i < kBlock; ++i) pad[i] = key_block[i] ^ 0x36;
  unsigned char inner[32];
  digest(ctx.get(), std::string_view(reinterpret_cast<const char*>(pad), kBlock), message, inner);
  // Rebuilt from key_block, as the buffer still holds the inner pad.
  for (std::size_t i = 0; i < kBlock; ++i) pad[i] = key_block[i] ^ 0x5c;
  unsigned char mac[32];
  digest(ctx.get(), std::string_view(reinterpret_cast<const char*>(pad), kBlock),
         std::string_view(reinterpret_cast<const char*>(inner), sizeof inner), mac);
  // OPENSSL_cleanse, because an optimizer may drop a plain memset of buffers that are not read
  // again.
  OPENSSL_cleanse(key_block, sizeof key_block);
  OPENSSL_cleanse(pad, sizeof pad);
  // 32 bytes encode to 44 characters. EVP_EncodeBlock also writes a terminating NUL, not counted
  // in n, which falls on the string's own terminator.
  std::string encoded(44, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), mac, sizeof mac);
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
  // Keeps the possibly null data() of empty views away from CRYPTO_memcmp.
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace server
