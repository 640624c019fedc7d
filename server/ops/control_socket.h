#pragma once
// The local control socket of a running server: control.sock in its data folder, owner-only,
// through which the operator's commands (mask, stats, export, backup) reach the server that
// holds the folder, so that they see and change what it serves rather than the files under it.
//
// Protocol: the client sends one JSON object on one line, {"command": NAME, ...}. The server
// answers with lines, then closes the connection:
//   ">" and one line of the command's output;
//   {"data": N}, then N bytes of a file's content;
//   last, {"status": 0}, or {"status": 1, "error": "..."} when the command failed.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace server {

std::filesystem::path control_socket_file(const std::filesystem::path& data_dir);

// The answer of one command, written as the command goes. Throws std::runtime_error once the
// client has gone away.
class ControlReply {
 public:
  explicit ControlReply(int fd) : fd_(fd) {}
  ~ControlReply() = default;
  ControlReply(const ControlReply&) = delete;
  ControlReply& operator=(const ControlReply&) = delete;

  void line(std::string_view text);  // text holds no newline
  void file(const std::filesystem::path& path);
  void finish(int status, const std::string& error);

 private:
  void send(std::string_view bytes);
  void flush();

  int fd_;
  std::string buffer_;
};

// Runs one request; throws std::exception to fail it with its message.
using ControlHandler = std::function<void(const nlohmann::json& request, ControlReply& reply)>;

class ControlServer {
 public:
  // Listens on the data folder's socket and serves every connection on a thread of its own.
  // The caller holds the folder's lock, so a socket file found there is a crashed server's and
  // is replaced. Only this user (and root) may connect. Throws std::runtime_error.
  ControlServer(const std::filesystem::path& data_dir, ControlHandler handler);
  ~ControlServer();  // stops listening, cuts the running commands short, removes the socket
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

 private:
  struct Connection {
    int fd = -1;
    bool done = false;
    std::thread thread;
  };
  void accept_loop();
  void serve(Connection& connection);
  void reap(bool all);

  std::filesystem::path file_;
  ControlHandler handler_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::thread acceptor_;
};

struct ControlResult {
  int status = 1;
  std::string error;
};

class ControlClient {
 public:
  // Connects to the server serving from the data folder; null when none listens there (no
  // socket, or a stale one a crash left). Throws std::runtime_error on other failures.
  static std::unique_ptr<ControlClient> connect(const std::filesystem::path& data_dir);
  ~ControlClient();
  ControlClient(const ControlClient&) = delete;
  ControlClient& operator=(const ControlClient&) = delete;

  // Sends the request and hands over the answer as it comes: each output line, then each
  // data block in pieces. A connection lost before the status counts as a failure.
  ControlResult run(const nlohmann::json& request, const std::function<void(std::string_view)>& on_line,
                    const std::function<void(std::string_view)>& on_data = {});

 private:
  explicit ControlClient(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace server
