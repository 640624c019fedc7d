// What a service manager and a load balancer see of the server: /healthz, the certificate
// handed over by systemd, errors that name the file at fault, and SIGHUP swapping the
// certificate under load without failing a request.

#include "server/cli.h"
#include "server/http/http_front.h"
#include "server/server.h"
#include "server/service_credentials.h"
#include "server/http/tls_certificate.h"
#include "tests/server/server_process.h"
#include "tests/server/support.h"
#include "tests/support/tls_connection.h"

#include <httplib.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace server {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string tls_error(const fs::path& cert, const fs::path& key) {
  try {
    make_tls_context(cert, key);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(TlsFiles, ErrorsNameTheFileAtFault) {
  TempDir dir;
  const auto a = dir.path() / "a", b = dir.path() / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  create_self_signed_certificate(a / "cert.pem", a / "key.pem");
  create_self_signed_certificate(b / "cert.pem", b / "key.pem");
  write_text(dir.path() / "garbage.pem", "not a certificate\n");
  EXPECT_EQ(tls_error(a / "cert.pem", a / "key.pem"), "");

  struct Case {
    fs::path cert, key;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {a / "cert.pem", dir.path() / "missing.pem",
       "cannot read key " + (dir.path() / "missing.pem").string() + ": No such file or directory"},
      {dir.path() / "missing.pem", a / "key.pem",
       "cannot read certificate " + (dir.path() / "missing.pem").string() + ": No such file or directory"},
      {dir.path() / "garbage.pem", a / "key.pem", "cannot use certificate " + (dir.path() / "garbage.pem").string()},
      {a / "cert.pem", dir.path() / "garbage.pem", "cannot use key " + (dir.path() / "garbage.pem").string()},
      {a / "cert.pem", b / "key.pem",
       "key " + (b / "key.pem").string() + " does not belong to certificate " + (a / "cert.pem").string()},
  };
  for (const auto& c : cases) {
    const auto error = tls_error(c.cert, c.key);
    EXPECT_EQ(error.substr(0, c.expected.size()), c.expected) << error;
  }
}

TEST(ServiceCredentials, TakesBothFilesSystemdHandedOver) {
  TempDir dir;
  ServerOptions none;
  EXPECT_FALSE(use_credentials(none, nullptr));
  EXPECT_FALSE(use_credentials(none, dir.path().c_str()));  // a credentials folder without them
  EXPECT_TRUE(none.cert_file.empty());

  write_text(dir.path() / kCertCredential, "cert");
  try {
    ServerOptions half;
    use_credentials(half, dir.path().c_str());
    ADD_FAILURE() << "a certificate without its key was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("LoadCredential=key.pem:FILE"), std::string::npos) << e.what();
  }

  write_text(dir.path() / kKeyCredential, "key");
  ServerOptions both;
  EXPECT_TRUE(use_credentials(both, dir.path().c_str()));
  EXPECT_EQ(both.cert_file, dir.path() / "cert.pem");
  EXPECT_EQ(both.key_file, dir.path() / "key.pem");

  // Files named on the command line win; plain HTTP needs none.
  ServerOptions given;
  given.cert_file = "/etc/ssl/c.pem";
  given.key_file = "/etc/ssl/k.pem";
  EXPECT_FALSE(use_credentials(given, dir.path().c_str()));
  EXPECT_EQ(given.cert_file, "/etc/ssl/c.pem");
  ServerOptions plain;
  plain.plain_http = true;
  EXPECT_FALSE(use_credentials(plain, dir.path().c_str()));
}

TEST(ServiceCommandLine, PrintsItsVersion) {
  EXPECT_EQ(parse_command_line({"--version"}, nullptr).kind, CliCommand::Kind::version);
  EXPECT_NE(usage_text().find("--version"), std::string::npos);
}

// /healthz on both listeners, unsigned, with nothing in it but its status.
void expect_health(int port, bool tls, const fs::path& cert, int status) {
  std::unique_ptr<httplib::ClientImpl> client;
  if (tls) {
    auto ssl = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    ssl->set_ca_cert_path(cert.c_str());
    ssl->enable_server_certificate_verification(true);
    client = std::move(ssl);
  } else {
    client = std::make_unique<httplib::ClientImpl>("127.0.0.1", port);
  }
  const auto r = client->Get("/healthz");
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, status);
  EXPECT_EQ(r->body, status == 200 ? "ok\n" : "unavailable\n");
  if (status == 200) {
    const auto post = client->Post("/healthz", "", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
  }
}

TEST(Health, AnswersOnTheApiAndMetricsListenersWhileTheStorageAnswers) {
  TempDir dir;
  ServerOptions o;
  o.data_dir = dir.path() / "data";
  o.io_threads = 2;
  o.metrics_host = "127.0.0.1";
  EmbeddedServer server;
  server.start(o);
  expect_health(server.port(), true, server.cert_path(), 200);
  expect_health(server.metrics_port(), false, {}, 200);
}

TEST(Health, Answers503OnceTheStorageIsGone) {
  if (bongaro_testing::postgres_opted_out()) GTEST_SKIP() << bongaro_testing::kSkipPostgresVariable << "=1";
  auto& cluster = bongaro_testing::PostgresCluster::shared();
  const auto database = cluster.create_database();
  TempDir dir;
  ServerOptions o;
  o.data_dir = dir.path() / "data";
  o.io_threads = 2;
  o.metrics_host = "127.0.0.1";
  o.postgresql = cluster.conninfo(database);
  EmbeddedServer server;
  server.start(o);
  expect_health(server.metrics_port(), false, {}, 200);
  cluster.drop_database(database);
  expect_health(server.port(), true, server.cert_path(), 503);
  expect_health(server.metrics_port(), false, {}, 503);
}

// A blocking TLS client on one connection that tells which certificate the server showed.
// (Two self-signed certificates of the same name in one trust store confuse OpenSSL's chain
// building, so it compares the certificate itself.)
class TlsClient {
 public:
  explicit TlsClient(int port) : ctx_(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free), connection_(ctx_.get(), port) {}

  bool connected() const { return connection_.ok(); }

  // Whether the server showed the certificate of that PEM file.
  bool shows(const fs::path& cert_file) const {
    if (!connection_.ok()) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(cert_file.c_str(), "rb"), &std::fclose);
    std::unique_ptr<X509, void (*)(X509*)> expected(in ? PEM_read_X509(in.get(), nullptr, nullptr, nullptr) : nullptr,
                                                     &X509_free);
    std::unique_ptr<X509, void (*)(X509*)> shown(SSL_get1_peer_certificate(connection_.ssl()), &X509_free);
    return expected && shown && X509_cmp(expected.get(), shown.get()) == 0;
  }

  // GET /healthz on this connection; true on a whole 200 answer.
  bool healthy() {
    if (!connection_.write("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) return false;
    std::string answer;
    while (answer.find("\r\n\r\nok\n") == std::string::npos && answer.size() < 65536) {
      const auto some = connection_.read_some(-1);
      if (some.empty()) return false;
      answer += some;
    }
    return answer.rfind("HTTP/1.1 200 ", 0) == 0;
  }

 private:
  std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> ctx_;
  bongaro::testing::TlsConnection connection_;
};

TEST(Reload, SighupSwapsTheCertificateUnderLoadWithoutFailingARequest) {
  TempDir dir;
  const auto old_dir = dir.path() / "old", new_dir = dir.path() / "new", live = dir.path() / "live";
  for (const auto& d : {old_dir, new_dir, live}) fs::create_directories(d);
  create_self_signed_certificate(old_dir / "cert.pem", old_dir / "key.pem");
  create_self_signed_certificate(new_dir / "cert.pem", new_dir / "key.pem");
  fs::copy_file(old_dir / "cert.pem", live / "cert.pem");
  fs::copy_file(old_dir / "key.pem", live / "key.pem");

  const auto log = dir.path() / "server.log";
  testing::ProgramProcess server({"--data-dir", (dir.path() / "data").string(), "--listen", "127.0.0.1:0",
                                  "--metrics-listen", "off", "--io-threads", "4", "--cert",
                                  (live / "cert.pem").string(), "--key", (live / "key.pem").string()},
                                 log, log);
  const std::string port_text = server.wait_log(std::regex(R"(serving https://127\.0\.0\.1:(\d+))"));
  ASSERT_FALSE(port_text.empty()) << server.log();
  const int port = std::stoi(port_text);
  ASSERT_TRUE(TlsClient(port).healthy());
  ASSERT_TRUE(TlsClient(port).shows(old_dir / "cert.pem"));

  // Clients keep asking, each on a connection kept open from before the swap and on a new
  // connection for every request; every connection must show one of the two certificates.
  std::atomic<bool> done{false};
  std::atomic<int> requests{0}, failures{0};
  // Which kind failed, for the message: a kept connection's answer, a new one's certificate or answer.
  std::atomic<int> kept_failed{0}, fresh_cert_failed{0}, fresh_answer_failed{0};
  std::vector<std::thread> load;
  constexpr int kClients = 4;
  // The swap waits until every kept connection has been made: on a busy machine a thread may
  // otherwise make its "before" connection after the swap.
  std::latch connected(kClients);
  for (int t = 0; t < kClients; ++t) {
    load.emplace_back([&] {
      TlsClient kept(port);
      if (!kept.shows(old_dir / "cert.pem")) ++failures;
      connected.count_down();
      while (!done) {
        if (!kept.healthy()) {
          ++failures;
          ++kept_failed;
        }
        TlsClient fresh(port);
        if (!(fresh.shows(old_dir / "cert.pem") || fresh.shows(new_dir / "cert.pem"))) {
          ++failures;
          ++fresh_cert_failed;
        } else if (!fresh.healthy()) {
          ++failures;
          ++fresh_answer_failed;
        }
        requests += 2;
      }
    });
  }
  connected.wait();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // A half-finished renewal (the new certificate with the old key) is refused: the server
  // serves on with what it had.
  fs::copy_file(new_dir / "cert.pem", live / "cert.pem", fs::copy_options::overwrite_existing);
  server.signal(SIGHUP);
  EXPECT_FALSE(server.wait_log(std::regex("reload failed, serving on with what was loaded before: key .* does not "
                                          "belong to certificate"))
                   .empty())
      << server.log();
  EXPECT_TRUE(TlsClient(port).shows(old_dir / "cert.pem"));

  fs::copy_file(new_dir / "key.pem", live / "key.pem", fs::copy_options::overwrite_existing);
  server.signal(SIGHUP);
  ASSERT_FALSE(server.wait_log(std::regex("reloaded the certificate")).empty()) << server.log();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  done = true;
  for (auto& t : load) t.join();

  EXPECT_GT(requests.load(), 40);
  EXPECT_EQ(failures.load(), 0) << "of " << requests.load() << " requests: " << kept_failed << " on kept connections, "
                                << fresh_cert_failed << " certificates and " << fresh_answer_failed
                                << " answers on new ones\n"
                                << server.log();
  // New connections see the new certificate.
  TlsClient after(port);
  EXPECT_TRUE(after.shows(new_dir / "cert.pem"));
  EXPECT_TRUE(after.healthy());
  EXPECT_EQ(server.stop(), 0) << server.log();
}

}  // namespace
}  // namespace server
