#pragma once
// The console's sign-in token. Only its SHA-256 is kept (DIR/admin_token.sha256, mode 0600): the
// token itself is shown once, to the operator who asks for a new one, and stored nowhere.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace server::console {

std::filesystem::path admin_token_hash_file(const std::filesystem::path& data_dir);

// Makes a new random token (256 bits, hexadecimal), replaces the stored hash with its hash and
// returns it. When run by root on a folder that belongs to another user (a service's), the file
// is given to that user so the server can read it. Throws std::runtime_error.
std::string create_admin_token(const std::filesystem::path& data_dir);

// True when `token` is the current one. Reads the hash file each time, so a new token takes
// effect without a restart; false when there is none.
bool admin_token_matches(const std::filesystem::path& data_dir, std::string_view token);

bool admin_token_exists(const std::filesystem::path& data_dir);

// Lowercase hexadecimal SHA-256 of `text`.
std::string sha256_hex(std::string_view text);

}  // namespace server::console
