/*
 * Draws bytes from OpenSSL and spells them as text, object ids in 62 characters and keys in
 * hexadecimal; a failing generator throws, so no id or key is built from unfilled bytes.
 */
#include "server/base/random.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace server {

namespace {
void fill_random(unsigned char* out, std::size_t n) {
  if (RAND_bytes(out, static_cast<int>(n)) != 1) throw std::runtime_error("the system random source failed");
}
}  // namespace

std::string random_object_id() {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned limit = 62 * 4;  // 248: rejecting bytes at or above it keeps every letter equally likely
  std::string id;
  id.reserve(16);
  // About 8 of 256 byte values are rejected, so 32 bytes usually suffice for 16 letters; otherwise
  // the loop draws again.
  std::array<unsigned char, 32> buffer{};
  while (id.size() < 16) {
    fill_random(buffer.data(), buffer.size());
    for (unsigned char b : buffer) {
      if (b >= limit) continue;
      // 247, the largest byte kept, gives 247 % 62 = 61, the last character.
      id.push_back(alphabet[b % 62]);
      if (id.size() == 16) break;
    }
  }
  return id;
}

std::string random_hex_key(std::size_t bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string raw(bytes, '\0');
  fill_random(reinterpret_cast<unsigned char*>(raw.data()), raw.size());
  std::string key;
  key.reserve(bytes * 2);
  for (unsigned char b : raw) {
    key.push_back(hex[b >> 4]);
    key.push_back(hex[b & 0xF]);
  }
  return key;
}

}  // namespace server
