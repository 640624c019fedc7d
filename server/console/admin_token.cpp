/*
 * Keeps one sign-in credential on disk as a single line of hexadecimal SHA-256, and checks a
 * sign-in by hashing what was given and comparing the two digests. Creating and matching share the
 * file path and the digest format of 64 lowercase digits, so a change to either must reach both
 * sides or no stored token matches again.
 */
#include "server/console/admin_token.h"

#include "server/base/key_files.h"
#include "server/base/random.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <stdexcept>

namespace server::console {

std::filesystem::path admin_token_hash_file(const std::filesystem::path& data_dir) {
  return data_dir / "admin_token.sha256";
}

std::string sha256_hex(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // The high half of the byte comes first: 0xAF gives 'a' (10), then 'f' (15).
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string create_admin_token(const std::filesystem::path& data_dir) {
  std::filesystem::create_directories(data_dir);
  const std::string token = random_hex_key(32);
  const auto file = admin_token_hash_file(data_dir);
  write_file_atomically(file, sha256_hex(token) + "\n", 0600);
  struct stat folder {};
  if (::geteuid() == 0 && ::stat(data_dir.c_str(), &folder) == 0 && folder.st_uid != 0) {
    if (::chown(file.c_str(), folder.st_uid, folder.st_gid) != 0) {
      throw std::runtime_error("cannot give " + file.string() + " to the data folder's owner");
    }
  }
  return token;
}

bool admin_token_exists(const std::filesystem::path& data_dir) {
  // With an error_code, a file system error reads as "no token" instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(admin_token_hash_file(data_dir), ec);
}

bool admin_token_matches(const std::filesystem::path& data_dir, std::string_view token) {
  std::ifstream in(admin_token_hash_file(data_dir));
  std::string stored;
  // The length check also keeps the comparison below inside both strings, as each then holds 64
  // characters.
  if (!in || !std::getline(in, stored) || stored.size() != 64) return false;
  // Tokens are 64 hexadecimal digits; anything else is refused before hashing.
  if (token.size() != 64) return false;
  const std::string given = sha256_hex(token);
  return CRYPTO_memcmp(given.data(), stored.data(), stored.size()) == 0;
}

}  // namespace server::console
