#pragma once
// Attacks on a running server beside a normal player, and the figures printed for each: the
// player's p99 on a kept-alive connection, the share of its fresh connections served, the
// server's memory at its peak and after, and how much the database grew.

#include "server/api/signed_request.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace bench_server {

// The server's own memory: anonymous pages (its resident size also counts the database pages
// it maps, which the kernel can drop at any time).
inline double anon_mb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("RssAnon:", 0) == 0) return std::strtod(line.c_str() + 8, nullptr) / 1024.0;
  }
  return 0;
}

inline double folder_mb(const std::filesystem::path& dir) {
  std::uintmax_t total = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
    if (e.is_regular_file(ec)) total += e.file_size(ec);
  }
  return static_cast<double>(total) / (1024.0 * 1024.0);
}

struct Target {
  int port = 0;
  std::string app_key, client_key;
  pid_t pid = 0;
  std::filesystem::path data_dir;
};

// One TLS connection from a chosen loopback source address, with blocking calls that give up
// after `timeout`.
class SourcedTls {
 public:
  SourcedTls(SSL_CTX* ctx, int port, const std::string& source, std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>((timeout.count() % 1000) * 1000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return;
    ssl_ = SSL_new(ctx);
    SSL_set_fd(ssl_, fd_);
    ok_ = SSL_connect(ssl_) == 1;
  }
  ~SourcedTls() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (fd_ >= 0) ::close(fd_);
  }
  SourcedTls(const SourcedTls&) = delete;
  SourcedTls& operator=(const SourcedTls&) = delete;

  bool ok() const { return ok_; }
  int fd() const { return fd_; }
  bool write(const std::string& bytes) {
    ok_ = ok_ && SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) > 0;
    return ok_;
  }
  // Reads one answer whole; its status, or 0 when the connection failed or closed first.
  int read_answer(std::size_t* body_bytes = nullptr) {
    std::string buffer;
    std::size_t end = std::string::npos;
    while (ok_ && (end = buffer.find("\r\n\r\n")) == std::string::npos) read_more(buffer);
    if (!ok_ || buffer.size() < 12) return 0;
    const int status = std::atoi(buffer.c_str() + 9);
    std::string head = buffer.substr(0, end);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto at = head.find("content-length:");
    const std::size_t length = at == std::string::npos ? 0 : std::strtoull(head.c_str() + at + 15, nullptr, 10);
    while (ok_ && buffer.size() < end + 4 + length) read_more(buffer);
    if (!ok_) return 0;
    if (body_bytes != nullptr) *body_bytes = length;
    return status;
  }

 private:
  void read_more(std::string& buffer) {
    char chunk[16 * 1024];
    const int n = SSL_read(ssl_, chunk, sizeof chunk);
    if (n <= 0) {
      ok_ = false;
      return;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
  }

  int fd_ = -1;
  SSL* ssl_ = nullptr;
  bool ok_ = false;
};

// A signed request's text.
inline std::string signed_request(const Target& t, const char* method, const std::string& target,
                                  const std::string& body = "", const std::string& extra_headers = "") {
  const std::string host = "127.0.0.1:" + std::to_string(t.port);
  const auto h = server::sign_request(method, host, target, t.app_key, t.client_key, server::Clock::now());
  return fmt::format(
             "{} {} HTTP/1.1\r\nHost: {}\r\nX-NCMB-Application-Key: {}\r\nX-NCMB-Timestamp: {}\r\n"
             "X-NCMB-Signature: {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\n{}\r\n",
             method, target, host, t.app_key, h.timestamp, h.signature, body.size(), extra_headers) +
         body;
}

// Keeps `count` bare TCP connections open from `addresses` source addresses, sending nothing,
// and opens again each one the server closes, until stop.
inline void hold_idle_tcp(int port, int count, int addresses, int first_address, const std::atomic<bool>& stop) {
  std::vector<int> fds(static_cast<std::size_t>(count), -1);
  auto open_one = [&](std::size_t i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    const int a = first_address + static_cast<int>(i) % addresses;
    const std::string source = fmt::format("127.1.{}.{}", a / 250, 1 + a % 250);
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(fd);
      return -1;
    }
    ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);  // in progress
    return fd;
  };
  while (!stop) {
    for (std::size_t i = 0; i < fds.size() && !stop; ++i) {
      char c;
      if (fds[i] >= 0) {
        const ssize_t n = ::recv(fds[i], &c, 1, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINPROGRESS && errno != ENOTCONN)) {
          ::close(fds[i]);
          fds[i] = -1;
        }
      }
      if (fds[i] < 0) fds[i] = open_one(i);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
}

struct AttackFigures {
  double p99_ms = 0;
  std::size_t player_failures = 0;
  int fresh_tried = 0, fresh_served = 0;
  double peak_mb = 0, before_mb = 0, after_mb = 0, idle_mb = 0;
  double settle_s = 0;  // until back under twice the idle size
  double db_growth_mb = 0;
};

// The player's rank count, as the game asks it when a ranking opens.
inline std::string rank_count_target() {
  return "/2013-09-01/classes/bongaro_user?count=1&limit=1&where=" +
         server::escape_query_value(R"({"day4":123,"score4":{"$gt":2000}})");
}

// Runs attack (its threads watch `stop`) for `seconds` beside the player: 20 rank counts a
// second on one kept-alive connection from 127.0.0.1 and a fresh connection from fresh_from
// every 100 ms that asks once. Afterwards it waits (at most `settle`) until the server's
// memory is back under twice idle_mb (0: its size before the attack).
inline AttackFigures run_attack(SSL_CTX* ctx, const Target& t, double seconds,
                                const std::function<void(const std::atomic<bool>& stop)>& attack,
                                double idle_mb = 0, const std::string& fresh_from = "127.0.0.2",
                                std::chrono::milliseconds settle = std::chrono::seconds(60)) {
  AttackFigures f;
  f.before_mb = anon_mb(t.pid);
  const double db_before = folder_mb(t.data_dir);
  std::atomic<bool> stop{false};
  std::thread attacker([&] { attack(stop); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let it build up

  std::vector<double> ms;
  std::thread fresh([&] {
    const auto started = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() < seconds) {
      const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
      ++f.fresh_tried;
      SourcedTls c(ctx, t.port, fresh_from);
      if (c.ok() && c.write(signed_request(t, "GET", rank_count_target())) && c.read_answer() == 200) ++f.fresh_served;
      std::this_thread::sleep_until(next);
    }
  });
  std::atomic<bool> sampling{true};
  std::thread sampler([&] {
    while (sampling) {
      f.peak_mb = std::max(f.peak_mb, anon_mb(t.pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  {
    std::unique_ptr<SourcedTls> c;
    const auto started = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() < seconds) {
      const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
      const auto t0 = std::chrono::steady_clock::now();
      if (!c || !c->ok()) c = std::make_unique<SourcedTls>(ctx, t.port, "127.0.0.1");
      const bool served = c->ok() && c->write(signed_request(t, "GET", rank_count_target())) && c->read_answer() == 200;
      if (!served) ++f.player_failures;
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      std::this_thread::sleep_until(next);
    }
  }
  fresh.join();
  stop = true;
  attacker.join();
  f.db_growth_mb = folder_mb(t.data_dir) - db_before;
  // Back under twice the idle size, or the time is up.
  const auto stopped = std::chrono::steady_clock::now();
  const double idle = idle_mb > 0 ? idle_mb : f.before_mb;
  while (std::chrono::steady_clock::now() - stopped < settle && anon_mb(t.pid) >= 2 * idle) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  f.settle_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
  f.idle_mb = idle;
  sampling = false;
  sampler.join();
  f.after_mb = anon_mb(t.pid);
  std::sort(ms.begin(), ms.end());
  f.p99_ms = ms.empty() ? 0 : ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  return f;
}

inline void print_attack_header() {
  std::printf("\n  %-46s %9s %8s %13s %15s %9s\n", "attack beside a normal player (defaults)", "p99 ms", "fresh",
              "anon MB peak", "< 2x idle in", "db +MB");
  std::printf("  %-46s %9s %8s %13s %15s %9s\n", "  targets", "< 50", ">= 99 %", "< 1024", "60 s", "");
}

// db_limit_mb: the database growth the attack may cause at most, printed as a target when set.
inline void print_attack(const std::string& what, const AttackFigures& f, double db_limit_mb = 1e18) {
  const double share = f.fresh_tried == 0 ? 0 : 100.0 * f.fresh_served / f.fresh_tried;
  const bool back = f.after_mb < 2 * f.idle_mb;
  const bool met = f.p99_ms < 50 && share >= 99 && f.peak_mb < 1024 && back && f.db_growth_mb <= db_limit_mb;
  const std::string settled = back ? fmt::format("{:.1f} s", f.settle_s) : fmt::format("no ({:.0f} MB)", f.after_mb);
  std::printf("  %-46s %9.1f %7.1f%% %13.0f %15s %9.1f%s  %s%s\n", what.c_str(), f.p99_ms, share, f.peak_mb,
              settled.c_str(), f.db_growth_mb,
              db_limit_mb < 1e17 ? fmt::format(" (< {:g})", db_limit_mb).c_str() : "", met ? "met" : "MISSED",
              f.player_failures ? fmt::format(" ({} player requests failed)", f.player_failures).c_str() : "");
}

}  // namespace bench_server
