#pragma once
// The certificate and key systemd hands to the service (LoadCredential=cert.pem:... and
// LoadCredential=key.pem:...): copies readable by the service's own user, in
// $CREDENTIALS_DIRECTORY, so that a root-only key never has to be opened to it.

#include "server/server_options.h"

namespace server {

inline constexpr const char* kCertCredential = "cert.pem";
inline constexpr const char* kKeyCredential = "key.pem";

// With `credentials_dir` set (normally $CREDENTIALS_DIRECTORY) and no --cert/--key given,
// takes both files from there. Returns true when it did. Throws std::runtime_error naming the
// missing one when only one of the two was handed over.
bool use_credentials(ServerOptions& options, const char* credentials_dir);

}  // namespace server
