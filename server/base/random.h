#pragma once
// Identifiers and keys from the operating system's CSPRNG (OpenSSL RAND_bytes).

#include <string>

namespace server {

// 16 letters and digits, the form of every objectId.
std::string random_object_id();

// 2 * bytes lowercase hexadecimal digits, the form of application and client keys.
std::string random_hex_key(std::size_t bytes = 32);

}  // namespace server
