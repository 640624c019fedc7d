/*
 * Runs a TLS server on the local machine with a certificate made on the spot, and sends it
 * requests that differ in host name and trust file, to pin down when the client accepts the peer.
 * The certificate is also written to a PEM file, which serves as the client's trust file. One
 * client takes the cases in turn and is polled until its callback fills in the result. The client
 * must be gone before the server is stopped.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "engine/platform/http.h"
#include "tests/support/temp_dir.h"
#include "tests/support/server_thread.h"

namespace engine::http {
namespace {

using namespace std::chrono_literals;

// A self-signed certificate for the address 127.0.0.1 only, like the local server's own.
struct SelfSigned {
  SelfSigned() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    // The field counts from zero, so 2 means X.509 v3, the version that allows the extensions
    // added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // The window opens an hour in the past, so the certificate is already valid when the handshake
    // comes.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      X509_add_ext(cert, ext, -1);
      // X509_add_ext stores a copy, so this one is still ours to free.
      X509_EXTENSION_free(ext);
    }
    // The signature covers the fields set above, so signing comes last.
    X509_sign(cert, key, EVP_sha256());
  }
  ~SelfSigned() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  void write_pem(const std::filesystem::path& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    PEM_write_X509(f, cert);
    std::fclose(f);
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

TEST(HttpsTest, ThePeerIsAlwaysVerified) {
  SelfSigned certificate;
  bongaro::testing::TempDir dir;
  const auto ca_file = dir.path() / "local.pem";
  certificate.write_pem(ca_file);

  httplib::SSLServer server(certificate.cert, certificate.key);
  ASSERT_TRUE(server.is_valid());
  server.set_read_timeout(0, 200000);  // a refused handshake leaves a connection to time out
  server.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
  bongaro::testing::ServerThread listening(server);
  const int port = listening.port();

  struct Case {
    const char* name;
    std::string host;
    std::optional<std::filesystem::path> ca;
    bool ok;
  };
  const Case cases[] = {
      {"trusted certificate", "127.0.0.1", ca_file, true},
      {"certificate not trusted", "127.0.0.1", std::nullopt, false},
      {"name not in the certificate", "localhost", ca_file, false},
      {"trust file missing", "127.0.0.1", dir.path() / "missing.pem", false},
  };
  auto client = std::make_unique<Client>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request req;
    req.url = "https://" + c.host + ":" + std::to_string(port) + "/hello";
    req.ca_file = c.ca;
    req.timeout_seconds = 5;
    std::optional<Response> got;
    client->send(req, [&](const Response& r) { got = r; });
    // Gives up after 5000 rounds of at least 1 ms each, so a lost answer fails the assertion below
    // and does not hang the test.
    for (int i = 0; i < 5000 && !got; ++i) {
      client->poll();
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->ok, c.ok) << got->error;
    if (c.ok) {
      EXPECT_EQ(got->body, "hi");
    } else {
      // Status 0 shows that no HTTP answer was taken in; the reason is in the error text.
      EXPECT_EQ(got->status, 0);
      EXPECT_FALSE(got->error.empty());
    }
  }
  client.reset();  // closes the kept-alive connection the server would wait on
  listening.stop();
}

}  // namespace
}  // namespace engine::http
