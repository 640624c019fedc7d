#pragma once
// The server's own certificate when none is given: self-signed, P-256, for localhost and
// 127.0.0.1, so that a client can trust exactly this file.

#include <filesystem>

namespace server {

// Writes a new key (mode 0600) and certificate (valid from an hour ago for ten years).
// Throws std::runtime_error.
void create_self_signed_certificate(const std::filesystem::path& cert_file, const std::filesystem::path& key_file);

// True when both files exist, the certificate parses and it is valid for at least another day.
bool certificate_usable(const std::filesystem::path& cert_file, const std::filesystem::path& key_file);

}  // namespace server
