#pragma once
// A raw TLS connection to a port on 127.0.0.1 that has done its handshake and sends only what
// it is told: for clients that must control every byte (slow, idle or flooding ones) or look
// at the certificate the server showed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace bongaro::testing {

class TlsConnection {
 public:
  TlsConnection(SSL_CTX* ctx, int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    ssl_ = SSL_new(ctx);
    SSL_set_fd(ssl_, fd_);
    ok_ = SSL_connect(ssl_) == 1;
  }
  ~TlsConnection() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (fd_ >= 0) ::close(fd_);
  }
  TlsConnection(const TlsConnection&) = delete;
  TlsConnection& operator=(const TlsConnection&) = delete;

  // Connected, shaken hands, and no write has failed since.
  bool ok() const { return ok_; }
  SSL* ssl() const { return ssl_; }

  bool write(const std::string& bytes) {
    ok_ = ok_ && SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) > 0;
    return ok_;
  }
  // What arrives within timeout_ms (a negative one waits for as long as it takes); empty on
  // nothing, the end or an error.
  std::string read_some(int timeout_ms) {
    if (!ok_) return {};
    pollfd p{fd_, POLLIN, 0};
    if (SSL_pending(ssl_) == 0 && ::poll(&p, 1, timeout_ms) <= 0) return {};
    char buffer[4096];
    const int n = SSL_read(ssl_, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

 private:
  int fd_ = -1;
  SSL* ssl_ = nullptr;
  bool ok_ = false;
};

}  // namespace bongaro::testing
