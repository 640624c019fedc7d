#pragma once
// The bongaro-server program as an operator runs it: a server in a process of its own, which a
// test can kill without warning, and the commands beside it.

#include "server/base/key_files.h"
#include "server/api/signed_request.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace server::testing {

inline std::filesystem::path server_binary() { return BONGARO_SERVER_BINARY; }

// A port nothing listens on just now.
inline int free_tcp_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(a.sin_port);
}

inline std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts the program with its output in out and err (files); returns the process id.
inline pid_t spawn_server_program(const std::vector<std::string>& args, const std::filesystem::path& out,
                                  const std::filesystem::path& err) {
  std::vector<std::string> all{server_binary().string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + all[0]);
  return pid;
}

struct CommandResult {
  int status = -1;  // the exit status; -1 when it did not exit by itself
  std::string out;
  std::string err;
};

// Runs a command of the program to its end, in `scratch` (a folder for its output).
inline CommandResult run_server_command(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
  const auto out = scratch / "command.out";
  const auto err = scratch / "command.err";
  std::filesystem::remove(err);
  const pid_t pid = spawn_server_program(args, out, err);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return CommandResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(out), read_text(err)};
}

// A server on 127.0.0.1 over plain HTTP, serving from a data folder until stopped or killed.
class ServerProcess {
 public:
  ServerProcess(const std::filesystem::path& data_dir, const std::filesystem::path& scratch,
                std::vector<std::string> extra = {})
      : data_dir_(data_dir), log_(scratch / "server.log"), port_(free_tcp_port()) {
    std::vector<std::string> args{"--data-dir",     data_dir.string(), "--listen", "127.0.0.1:" + std::to_string(port_),
                                  "--plain-http",   "--metrics-listen", "off",     "--rate-limit",
                                  "off",            "--io-threads",     "2",
                                  // The tests' own class, outside the game's schema.
                                  "--open-class",   "c"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = spawn_server_program(args, scratch / "server.out", log_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    httplib::Client probe("127.0.0.1", port_);
    while (!probe.Get("/bongaro/version_and.txt")) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("the server stopped: " + read_text(log_) + read_text(scratch / "server.out"));
      }
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the server did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    app_key_ = read_key_file(data_dir / "app_key");
    client_key_ = read_key_file(data_dir / "client_key");
  }
  ~ServerProcess() { stop(SIGTERM); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // SIGKILL: no shutdown of any kind, as a crash or a power cut leaves the files.
  void kill_hard() { stop(SIGKILL); }
  // The exit status of a clean stop.
  int stop_cleanly() { return stop(SIGTERM); }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }

  // A signed request; the answer, or a null result when the connection failed.
  httplib::Result request(const std::string& method, const std::string& target, const std::string& body = {}) const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(std::chrono::seconds(20));
    const auto h = sign_request(method, "127.0.0.1:" + std::to_string(port_), target, app_key_, client_key_,
                                Clock::now());
    httplib::Headers headers{{"X-NCMB-Application-Key", app_key_}, {"X-NCMB-Timestamp", h.timestamp},
                             {"X-NCMB-Signature", h.signature}};
    if (method == "POST") return c.Post(target, headers, body, "application/json");
    if (method == "PUT") return c.Put(target, headers, body, "application/json");
    return c.Get(target, headers);
  }

  // Creates an object; its id once the server has acknowledged it, else empty.
  std::string create(const std::string& class_name, const nlohmann::json& members) const {
    auto r = request("POST", "/2013-09-01/classes/" + class_name, members.dump());
    if (!r || r->status != 201) return {};
    return nlohmann::json::parse(r->body).value("objectId", "");
  }

 private:
  int stop(int signal) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::filesystem::path data_dir_;
  std::filesystem::path log_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string app_key_;
  std::string client_key_;
};

}  // namespace server::testing
