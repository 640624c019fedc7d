#pragma once
// What the server benchmarks share: a lean signing HTTPS client and the figures printed
// beside every result.

#include "server/server.h"
#include "server/api/signed_request.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

namespace bench_server {

using Steady = std::chrono::steady_clock;
using server::Clock;

// Other work on the machine moves every figure; print it beside them.
// The value after argv[i], moving i past it; exits with a message when there is none.
inline std::string option_value(int argc, char** argv, int& i) {
  if (i + 1 >= argc) {
    std::fprintf(stderr, "%s needs a value\n", argv[i]);
    std::exit(2);
  }
  return argv[++i];
}

inline std::string load_average() {
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  if (f == nullptr) return "unknown";
  char text[64] = {};
  const bool read = std::fgets(text, sizeof text, f) != nullptr;
  std::fclose(f);
  std::string s = read ? text : "unknown";
  return s.substr(0, s.find(' '));
}

inline double seconds_since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

inline double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Where a server listens and what signs for it.
struct LoadEndpoint {
  int port = 0;
  std::string app_key;
  std::string client_key;
  std::filesystem::path cert_path;

  static LoadEndpoint of(const server::EmbeddedServer& s) { return {s.port(), s.app_key(), s.client_key(), s.cert_path()}; }
};

// One signing client on one kept-alive HTTPS connection, written straight on OpenSSL: one
// write per request and large reads, so that the load generator spends little time per
// request and the figures are the server's. (A general HTTP client reads in small pieces and
// waits on the socket before each, which on this path cost more than the server's own work.)
class LoadClient {
 public:
  explicit LoadClient(const server::EmbeddedServer& s)
      : LoadClient(s.port(), s.app_key(), s.client_key(), s.cert_path()) {}
  explicit LoadClient(const LoadEndpoint& e) : LoadClient(e.port, e.app_key, e.client_key, e.cert_path) {}
  LoadClient(int port, std::string app_key, std::string client_key, const std::filesystem::path& cert)
      : port_(port), host_("127.0.0.1:" + std::to_string(port)), app_key_(std::move(app_key)),
        client_key_(std::move(client_key)) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_load_verify_locations(ctx_, cert.c_str(), nullptr) != 1) fail("cannot load the certificate");
    connect();
  }
  ~LoadClient() {
    close();
    SSL_CTX_free(ctx_);
  }
  LoadClient(const LoadClient&) = delete;
  LoadClient& operator=(const LoadClient&) = delete;

  void keep_bodies() { keep_body_ = true; }

  struct Answer {
    int status = 0;
    std::size_t body_size = 0;
    std::string body;  // only when asked for
  };

  // Returns status 0 when the connection failed (it is then opened again for the next one).
  Answer send(const char* method, const std::string& target, const std::string& body,
             const std::string& extra_headers = "") {
    const auto h = server::sign_request(method, host_, target, app_key_, client_key_, Clock::now());
    std::string request = fmt::format(
        "{} {} HTTP/1.1\r\nHost: {}\r\nX-NCMB-Application-Key: {}\r\nX-NCMB-Timestamp: {}\r\n"
        "X-NCMB-Signature: {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\n{}\r\n",
        method, target, host_, app_key_, h.timestamp, h.signature, body.size(), extra_headers);
    request += body;
    if (ssl_ == nullptr) connect();
    if (SSL_write(ssl_, request.data(), static_cast<int>(request.size())) <= 0) return reset();
    // Status line and headers, then as many body bytes as Content-Length says.
    buffer_.clear();
    std::size_t header_end = std::string::npos;
    while ((header_end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!read_more()) return reset();
    }
    Answer a;
    if (buffer_.size() < 12) return reset();
    a.status = std::atoi(buffer_.c_str() + 9);
    const auto length_at = find_header("content-length:", header_end);
    const std::size_t length = length_at == std::string::npos ? 0 : std::strtoull(buffer_.c_str() + length_at, nullptr, 10);
    while (buffer_.size() < header_end + 4 + length) {
      if (!read_more()) return reset();
    }
    a.body_size = length;
    if (keep_body_) a.body = buffer_.substr(header_end + 4, length);
    return a;
  }

 private:
  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "load client: %s\n", what);
    std::exit(1);
  }

  void connect() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("cannot connect");
    ssl_ = SSL_new(ctx_);
    SSL_set1_host(ssl_, "127.0.0.1");
    SSL_set_fd(ssl_, fd_);
    if (SSL_connect(ssl_) != 1) fail("TLS handshake failed (is the certificate trusted?)");
  }

  void close() {
    if (ssl_ != nullptr) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
      ssl_ = nullptr;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  Answer reset() {
    close();
    return Answer{};
  }

  bool read_more() {
    char chunk[64 * 1024];
    const int n = SSL_read(ssl_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  std::size_t find_header(const char* lower_name, std::size_t header_end) const {
    const std::size_t n = std::strlen(lower_name);
    for (std::size_t i = 0; i + n <= header_end; ++i) {
      if (strncasecmp(buffer_.c_str() + i, lower_name, n) == 0) return i + n;
    }
    return std::string::npos;
  }

  int port_;
  std::string host_;
  std::string app_key_;
  std::string client_key_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  int fd_ = -1;
  std::string buffer_;
  bool keep_body_ = false;
};

}  // namespace bench_server
