/*
 * Creates a self-signed certificate with its private key, and tells whether an existing pair can
 * still be used. Creation fills in an X509 object step by step, signs it, turns key and
 * certificate into PEM text in memory and only then writes the two files. Each OpenSSL object has
 * an owning pointer, so the exception that check throws at a failed step frees what was made so
 * far.
 */
#include "server/http/tls_certificate.h"

#include "server/base/key_files.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace server {

namespace {
// The free function is part of the type, so these pointers need no deleter argument and stay as
// small as a raw one.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("certificate generation failed: ") + what);
}

// Copies the text, as the data pointer belongs to the BIO and ends with it.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

void add_extension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is both issuer and subject. The "hash" key identifier is computed from the
  // subject's public key, so that must be set before extensions are added.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // X509_add_ext stores a copy, so ext is still freed here.
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  check(ext != nullptr && X509_add_ext(cert, ext.get(), -1) == 1, "extension");
}
}  // namespace

void create_self_signed_certificate(const std::filesystem::path& cert_file, const std::filesystem::path& key_file) {
  PkeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key");

  X509Ptr cert(X509_new());
  check(cert != nullptr, "certificate");
  // The field counts from zero: 2 means version 3, the one that allows extensions.
  check(X509_set_version(cert.get(), 2) == 1, "version");
  BnPtr serial(BN_new());
  // 127 bits fit in 16 bytes with the sign bit clear, within the 20 bytes allowed for a serial.
  check(serial && BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "serial");
  check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr, "serial");
  check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "validity");
  // Ten years of 365 days, 315360000 seconds, which fits even a 32-bit long.
  check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600) != nullptr, "validity");
  check(X509_set_pubkey(cert.get(), key.get()) == 1, "public key");
  // Borrowed from the certificate and edited in place, so it must not be freed.
  X509_NAME* name = X509_get_subject_name(cert.get());
  check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("bongaro-server"),
                                   -1, -1, 0) == 1 &&
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                                       -1, -1, 0) == 1,
        "name");
  check(X509_set_issuer_name(cert.get(), name) == 1, "issuer");
  add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  add_extension(cert.get(), NID_ext_key_usage, "serverAuth");
  add_extension(cert.get(), NID_subject_key_identifier, "hash");
  add_extension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  // Last, since the signature covers all fields set above. The result is the signature's length,
  // not 1.
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");

  BioPtr key_pem(BIO_new(BIO_s_mem()));
  BioPtr cert_pem(BIO_new(BIO_s_mem()));
  // No cipher is given, so the key is stored unencrypted and the 0600 mode is what guards it.
  check(key_pem && PEM_write_bio_PrivateKey(key_pem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "key PEM");
  check(cert_pem && PEM_write_bio_X509(cert_pem.get(), cert.get()) == 1, "certificate PEM");
  write_file_atomically(key_file, bio_text(key_pem.get()), 0600);
  write_file_atomically(cert_file, bio_text(cert_pem.get()), 0644);
}

bool certificate_usable(const std::filesystem::path& cert_file, const std::filesystem::path& key_file) {
  if (!std::filesystem::exists(cert_file) || !std::filesystem::exists(key_file)) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(cert_file.c_str(), "rb"), &std::fclose);
  if (!f) return false;
  X509Ptr cert(PEM_read_X509(f.get(), nullptr, nullptr, nullptr));
  if (!cert) return false;
  time_t tomorrow = time(nullptr) + 24 * 3600;
  // X509_cmp_time returns 0 on an error, so only a result above zero counts. A certificate with 23
  // hours left ends before tomorrow and gives false.
  return X509_cmp_time(X509_get0_notAfter(cert.get()), &tomorrow) > 0;
}

}  // namespace server
