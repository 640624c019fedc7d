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
#include <optional>
#include <regex>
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

// Starts the program with its output in out and err (files; both may be the one file); returns
// the process id.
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
  if (err == out) {
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  }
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

// The program in a process of its own, killed outright at the end if it still runs.
class ProgramProcess {
 public:
  ProgramProcess(const std::vector<std::string>& args, const std::filesystem::path& out,
                 const std::filesystem::path& err)
      : log_(err), pid_(spawn_server_program(args, out, err)) {}
  ~ProgramProcess() { stop(SIGKILL); }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int number) const {
    if (pid_ > 0) ::kill(pid_, number);
  }
  // Whether it has ended by itself (it is reaped then).
  bool ended() {
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return pid_ <= 0;
    pid_ = -1;
    return true;
  }
  // Sends the signal and waits; the exit status, -1 when it did not exit by itself.
  int stop(int number = SIGTERM) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, number);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string log() const { return read_text(log_); }
  // Waits for the log to show `pattern`; its first group, or empty when it never came.
  std::string wait_log(const std::regex& pattern, std::chrono::seconds wait = std::chrono::seconds(20)) const {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      std::smatch m;
      const auto text = log();
      if (std::regex_search(text, m, pattern)) return m.size() > 1 ? m[1].str() : m[0].str();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
};

// A server on 127.0.0.1 over plain HTTP, serving from a data folder until stopped or killed.
class ServerProcess {
 public:
  ServerProcess(const std::filesystem::path& data_dir, const std::filesystem::path& scratch,
                std::vector<std::string> extra = {})
      : data_dir_(data_dir), port_(free_tcp_port()) {
    std::vector<std::string> args{"--data-dir",     data_dir.string(), "--listen", "127.0.0.1:" + std::to_string(port_),
                                  "--plain-http",   "--metrics-listen", "off",     "--rate-limit",
                                  "off",            "--io-threads",     "2",
                                  // The tests' own class, outside the game's schema.
                                  "--open-class",   "c"};
    args.insert(args.end(), extra.begin(), extra.end());
    process_.emplace(args, scratch / "server.out", scratch / "server.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    httplib::Client probe("127.0.0.1", port_);
    while (!probe.Get("/bongaro/version_and.txt")) {
      if (process_->ended()) {
        throw std::runtime_error("the server stopped: " + process_->log() + read_text(scratch / "server.out"));
      }
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the server did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    app_key_ = read_key_file(data_dir / "app_key");
    client_key_ = read_key_file(data_dir / "client_key");
  }
  ~ServerProcess() { process_->stop(SIGTERM); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // SIGKILL: no shutdown of any kind, as a crash or a power cut leaves the files.
  void kill_hard() { process_->stop(SIGKILL); }
  // The exit status of a clean stop.
  int stop_cleanly() { return process_->stop(SIGTERM); }

  int port() const { return port_; }
  pid_t pid() const { return process_->pid(); }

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
  std::filesystem::path data_dir_;
  int port_ = 0;
  std::optional<ProgramProcess> process_;
  std::string app_key_;
  std::string client_key_;
};

}  // namespace server::testing
