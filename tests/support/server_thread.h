#pragma once
// Runs a cpp-httplib server, its routes already set, on a free port of 127.0.0.1 on a thread of
// its own, and stops and joins it at the end. The stand-in peer of the client tests.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace bongaro::testing {

class ServerThread {
 public:
  // Returns once the server listens; throws when it cannot bind or does not listen within
  // `deadline`. `server` (an SSLServer too) must outlive this.
  explicit ServerThread(httplib::Server& server, std::chrono::milliseconds deadline = std::chrono::seconds(10))
      : server_(server) {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the test server cannot bind a port on 127.0.0.1");
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      ended_ = true;
    });
    // A stop() before the listener runs is lost, so the listener must be seen running first.
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!server_.is_running() && !ended_) {
      if (std::chrono::steady_clock::now() > until) {
        stop();
        throw std::runtime_error("the test server did not start listening within " +
                                 std::to_string(deadline.count()) + " ms");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (ended_) {
      stop();
      throw std::runtime_error("the test server stopped listening at once");
    }
  }
  ~ServerThread() { stop(); }
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  // Stops the listener and waits for its thread; again is harmless. The only way to stop the
  // server: a second httplib stop() while the first is under way is not allowed.
  void stop() {
    if (!thread_.joinable()) return;
    // A stop() that comes before the listener runs does nothing, so it waits for one or the other.
    while (!ended_ && !server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!ended_) server_.stop();
    thread_.join();
  }

 private:
  httplib::Server& server_;
  int port_ = 0;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

}  // namespace bongaro::testing
