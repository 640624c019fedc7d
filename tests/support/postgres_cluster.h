#pragma once
// A throwaway PostgreSQL cluster for tests and benchmarks: initdb and pg_ctl from Debian's
// postgresql package, a temporary folder, a free port on 127.0.0.1, stopped and removed at
// the end. PostgreSQL refuses to run as root, so under root the cluster runs as "nobody".

#include <fmt/format.h>

#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bongaro_testing {

// Set to 1 to leave out the PostgreSQL cases on a machine without PostgreSQL (CI installs it
// and runs them).
inline constexpr const char* kSkipPostgresVariable = "BONGARO_SKIP_POSTGRES";

inline bool postgres_opted_out() {
  const char* v = std::getenv(kSkipPostgresVariable);
  return v != nullptr && std::string(v) == "1";
}

class PostgresCluster {
 public:
  struct Options {
    bool durable = false;  // fsync on: for benchmarks of durable writes
    int max_connections = 400;
    std::string shared_buffers = "256MB";
    std::string max_wal_size = "1GB";
    // More settings, each "name=value", after the ones above.
    std::vector<std::string> settings = {};
  };

  // Throws std::runtime_error with what went wrong.
  explicit PostgresCluster(Options options) {
    const auto bin = find_bin();
    bin_ = bin;
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           fmt::format("bongaro-pg-{}-{}", ::getpid(), counter++);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    if (::geteuid() == 0) {
      const passwd* pw = ::getpwnam("nobody");
      if (pw == nullptr) throw std::runtime_error("no user \"nobody\" to run PostgreSQL as");
      uid_ = pw->pw_uid;
      gid_ = pw->pw_gid;
      if (::chown(dir_.c_str(), uid_, gid_) != 0) throw std::runtime_error("cannot hand " + dir_.string() + " over");
    }
    const auto data = (dir_ / "data").string();
    run({bin + "/initdb", "-D", data, "-U", "bongaro", "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"},
        "initdb");
    for (int attempt = 0;; ++attempt) {
      port_ = free_port();
      std::string settings = fmt::format(
          "-p {} -c listen_addresses=127.0.0.1 -c unix_socket_directories={} -c max_connections={} -c fsync={} "
          "-c synchronous_commit={} -c full_page_writes={} -c shared_buffers={} -c max_wal_size={} "
          "-c deadlock_timeout=100ms",
          port_, dir_.string(), options.max_connections, options.durable ? "on" : "off",
          options.durable ? "on" : "off", options.durable ? "on" : "off", options.shared_buffers,
          options.max_wal_size);
      for (const auto& s : options.settings) settings += " -c " + s;
      try {
        settings_ = settings;
        start();
        break;
      } catch (const std::exception&) {
        if (attempt == 2) throw;
      }
    }
  }

  ~PostgresCluster() {
    try {
      stop_immediately();
    } catch (const std::exception&) {
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  int port() const { return port_; }

  // Stops the server the way a power cut would, keeping only what reached its files, and
  // starts it again on the same port.
  void crash_and_restart() {
    stop_immediately();
    start();
  }

  // Sends sig to the server and every process it started (SIGSTOP: a database that hangs
  // while its host's network stack still answers; SIGCONT: back).
  void signal_all(int sig) const {
    std::ifstream pid_file(dir_ / "data" / "postmaster.pid");
    pid_t postmaster = 0;
    if (!(pid_file >> postmaster) || postmaster <= 0) throw std::runtime_error("the cluster has no postmaster.pid");
    std::vector<pid_t> pids = {postmaster};
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      // pid (comm) state ppid ...: the command may hold spaces and parentheses.
      const auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 1));
      char state = 0;
      pid_t parent = 0;
      if (rest >> state >> parent && parent == postmaster) pids.push_back(std::stoi(name));
    }
    for (const pid_t pid : pids) ::kill(pid, sig);
  }

  std::string conninfo(const std::string& database = "postgres") const {
    return fmt::format("host=127.0.0.1 port={} user=bongaro dbname={}", port_, database);
  }

  // A new empty database; its name.
  std::string create_database() {
    static std::atomic<int> counter{0};
    const std::string name = fmt::format("t{}", counter++);
    run({bin_ + "/psql", "-q", "-X", "-d", conninfo(), "-c", "CREATE DATABASE " + name}, "createdb");
    return name;
  }

  // Drops a database under its clients, ending their connections.
  void drop_database(const std::string& name) {
    run({bin_ + "/psql", "-q", "-X", "-d", conninfo(), "-c", "DROP DATABASE " + name + " WITH (FORCE)"}, "dropdb");
  }

  std::string log_text() const {
    std::ifstream in(dir_ / "log");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // The cluster the tests of one process share; started on first use. Throws when PostgreSQL
  // is missing or does not start.
  static PostgresCluster& shared() {
    static std::unique_ptr<PostgresCluster> cluster;
    static std::string failure;
    if (!cluster && failure.empty()) {
      try {
        cluster = std::make_unique<PostgresCluster>(Options{});
      } catch (const std::exception& e) {
        failure = e.what();
      }
    }
    if (!cluster) throw std::runtime_error(failure);
    return *cluster;
  }

 private:
  static std::string find_bin() {
    std::vector<std::filesystem::path> candidates = {"/usr/lib/postgresql/15/bin"};
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
      candidates.push_back(entry.path() / "bin");
    }
    for (const auto& c : candidates) {
      if (std::filesystem::exists(c / "initdb") && std::filesystem::exists(c / "pg_ctl")) return c.string();
    }
    throw std::runtime_error(
        "PostgreSQL is not installed (no initdb under /usr/lib/postgresql/*/bin); scripts/setup --test installs it, or set " +
        std::string(kSkipPostgresVariable) + "=1 to leave out the PostgreSQL cases");
  }

  static int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      if (fd >= 0) ::close(fd);
      throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(a.sin_port);
  }

  void stop_immediately() const {
    run({bin_ + "/pg_ctl", "stop", "-m", "immediate", "-w", "-D", (dir_ / "data").string()}, "pg_ctl stop");
  }

  void start() const {
    run({bin_ + "/pg_ctl", "start", "-w", "-t", "60", "-D", (dir_ / "data").string(), "-l", (dir_ / "log").string(),
         "-o", settings_},
        "pg_ctl start");
  }

  // Runs a program as the cluster's user and waits for it; its output goes to a file.
  void run(const std::vector<std::string>& args, const std::string& what) const {
    const std::string out = (dir_ / (what.substr(0, what.find(' ')) + ".out")).string();
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start " + what);
    if (pid == 0) {
      if (::geteuid() == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0) ::_exit(126);
      }
      if (::chdir(dir_.c_str()) != 0) ::_exit(126);
      FILE* f = std::fopen(out.c_str(), "w");
      if (f != nullptr) {
        ::dup2(::fileno(f), 1);
        ::dup2(::fileno(f), 2);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::ifstream in(out);
      std::ostringstream text;
      text << in.rdbuf();
      throw std::runtime_error(what + " failed: " + text.str());
    }
  }

  std::filesystem::path dir_;
  std::string bin_;
  std::string settings_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  int port_ = 0;
};

}  // namespace bongaro_testing
