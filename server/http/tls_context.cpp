#include "server/http/tls_context.h"

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace server {

namespace net = boost::asio;

namespace {

std::string openssl_error() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return "unknown TLS error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

// Opening the file first names the file that cannot be read: the service's user may lack
// the right to a root-only key while the certificate beside it is public.
void check_readable(const std::filesystem::path& file, const char* what) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!f) throw std::runtime_error(fmt::format("cannot read {} {}: {}", what, file.string(), std::strerror(errno)));
}

std::shared_ptr<net::ssl::context> new_ssl_context(const std::filesystem::path& cert_file,
                                                   const std::filesystem::path& key_file) {
  check_readable(cert_file, "certificate");
  check_readable(key_file, "key");
  auto tls = std::make_shared<net::ssl::context>(net::ssl::context::tls_server);
  SSL_CTX* ctx = tls->native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  // An idle connection gives its read and write buffers back: a thousand of them then cost
  // little more than their sockets.
  SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
  // AES-128-GCM first: as strong as needed here and the cheapest with AES instructions,
  // which matters when answers carry hundreds of records.
  SSL_CTX_set_ciphersuites(ctx, "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256");
  SSL_CTX_set_cipher_list(ctx, "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                               "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                               "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305");
  if (SSL_CTX_use_certificate_chain_file(ctx, cert_file.c_str()) != 1) {
    throw std::runtime_error("cannot use certificate " + cert_file.string() + ": " + openssl_error());
  }
  std::unique_ptr<FILE, int (*)(FILE*)> key_in(std::fopen(key_file.c_str(), "rb"), &std::fclose);
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(
      key_in ? PEM_read_PrivateKey(key_in.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
  if (!key) throw std::runtime_error("cannot use key " + key_file.string() + ": " + openssl_error());
  if (SSL_CTX_use_PrivateKey(ctx, key.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
    throw std::runtime_error("key " + key_file.string() + " does not belong to certificate " + cert_file.string() +
                             ": " + openssl_error());
  }
  return tls;
}

}  // namespace

std::shared_ptr<TlsContext> make_tls_context(const std::filesystem::path& cert_file,
                                             const std::filesystem::path& key_file) {
  return std::make_shared<TlsContext>(new_ssl_context(cert_file, key_file));
}

void reload_tls_context(TlsContext& tls, const std::filesystem::path& cert_file,
                        const std::filesystem::path& key_file) {
  tls.replace(new_ssl_context(cert_file, key_file));
}

}  // namespace server
