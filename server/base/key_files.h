#pragma once
// Keys kept in files: the application key and the client key (the HMAC secret).

#include <filesystem>
#include <string>
#include <string_view>

namespace server {

// The first line of the file with surrounding whitespace removed. Throws std::runtime_error
// when the file cannot be read or holds no usable key (1 to 256 printable ASCII characters).
std::string read_key_file(const std::filesystem::path& path);

// Reads the key at path; when the file is absent, creates it with a fresh random key,
// readable by the owner only (0600).
std::string load_or_create_key(const std::filesystem::path& path);

// Writes content to path atomically (temporary file, flush to disk, rename, flush the folder)
// with the given mode. Throws std::runtime_error when any step fails; when only the folder's
// flush failed, the new file is in place but may not survive a crash.
void write_file_atomically(const std::filesystem::path& path, std::string_view content, unsigned mode);

// True when group or others may read or write the file.
bool readable_by_others(const std::filesystem::path& path);

}  // namespace server
