#pragma once
// A scripted HTTPS backend on 127.0.0.1 for the client's tests: it records every request as it
// arrived and answers with the status and body the test sets, optionally holding answers back.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/http/tls_certificate.h"
#include "tests/support/server_thread.h"
#include "tests/support/temp_dir.h"

namespace bongaro::testing {

struct SeenRequest {
  std::string method;
  std::string target;  // raw path and query as sent
  std::string body;
  httplib::Headers headers;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  // This HTTP layer percent-decodes header values on arrival; the timestamp went out with "%3A".
  std::string timestamp_as_sent() const {
    std::string out;
    for (char c : header("X-NCMB-Timestamp")) out += c == ':' ? std::string("%3A") : std::string(1, c);
    return out;
  }
};

class FakeBackend {
 public:
  FakeBackend() {
    server::create_self_signed_certificate(cert_file(), dir_.path() / "key.pem");
    http_ = std::make_unique<httplib::SSLServer>(cert_file().c_str(), (dir_.path() / "key.pem").c_str());
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      seen_.push_back({req.method, req.target, req.body, req.headers});
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::seconds(5), [this] { return !held_; });
      const auto own = by_path_.find(req.path);
      res.status = own != by_path_.end() ? own->second.first : status_;
      res.set_content(own != by_path_.end() ? own->second.second : body_, "application/json");
    };
    // One request per connection, so stopping never waits for an idle kept-alive connection.
    http_->set_keep_alive_max_count(1);
    http_->Get(".*", handler);
    http_->Post(".*", handler);
    http_->Put(".*", handler);
    listening_ = std::make_unique<ServerThread>(*http_);
  }
  ~FakeBackend() {
    release();
    listening_.reset();
  }
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  std::string host() const { return listening_->host(); }
  std::filesystem::path cert_file() const { return dir_.path() / "cert.pem"; }

  void answer(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  // The answer to every request for this path, in place of the common one.
  void answer_path(const std::string& path, int status, std::string body) {
    std::lock_guard lock(mutex_);
    by_path_[path] = {status, std::move(body)};
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Waits (a few seconds at most) until `count` requests have arrived.
  bool wait_seen(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return seen_.size() >= count; });
  }
  std::vector<SeenRequest> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  TempDir dir_{"ncmb-fake-backend"};
  std::unique_ptr<httplib::SSLServer> http_;
  std::unique_ptr<ServerThread> listening_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SeenRequest> seen_;
  int status_ = 200;
  std::map<std::string, std::pair<int, std::string>> by_path_;
  std::string body_ = "{}";
  bool held_ = false;
};

}  // namespace bongaro::testing
