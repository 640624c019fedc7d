/*
 * Fills in the certificate and key paths from a credentials folder when the options name neither
 * and HTTPS is on. The paths are only set, not read, so this has to run before the options are
 * used to load TLS.
 */
#include "server/service_credentials.h"

#include <stdexcept>

namespace server {

bool use_credentials(ServerOptions& options, const char* credentials_dir) {
  if (credentials_dir == nullptr || *credentials_dir == '\0') return false;
  // One path given by the operator is enough to leave both alone, so a certificate is not paired
  // with a key from elsewhere.
  if (options.plain_http || !options.cert_file.empty() || !options.key_file.empty()) return false;
  const std::filesystem::path dir = credentials_dir;
  std::error_code ec;
  // With the error code passed, a folder that cannot be looked into counts as holding nothing
  // instead of throwing.
  const bool cert = std::filesystem::exists(dir / kCertCredential, ec);
  const bool key = std::filesystem::exists(dir / kKeyCredential, ec);
  if (!cert && !key) return false;
  if (cert != key) {
    throw std::runtime_error("systemd handed over the credential " +
                             std::string(cert ? kCertCredential : kKeyCredential) + " but not " +
                             (cert ? kKeyCredential : kCertCredential) + " (LoadCredential=" +
                             (cert ? kKeyCredential : kCertCredential) + ":FILE)");
  }
  options.cert_file = dir / kCertCredential;
  options.key_file = dir / kKeyCredential;
  return true;
}

}  // namespace server
