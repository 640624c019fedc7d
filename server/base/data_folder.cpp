#include "server/base/data_folder.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace server {

namespace {
std::string reason() { return std::strerror(errno); }

void tighten(const std::filesystem::path& path, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot read " + path.string() + ": " + reason());
  if ((st.st_mode & 0777) != mode && ::chmod(path.c_str(), mode) != 0) {
    throw std::runtime_error(fmt::format("cannot restrict {} to mode {:o}: {}", path.string(), mode, reason()));
  }
}
}  // namespace

void make_private_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) {
    std::filesystem::create_directories(dir, ec);
    if (ec) throw std::runtime_error("cannot create folder " + dir.string() + ": " + ec.message());
  } else if (!std::filesystem::is_directory(dir, ec)) {
    throw std::runtime_error(dir.string() + " is not a folder");
  }
  tighten(dir, 0700);
}

void prepare_data_folder(const std::filesystem::path& dir) {
  if (dir.empty()) throw std::runtime_error("no data folder given");
  make_private_folder(dir);
  struct stat st {};
  // Root may enter any folder anyway (an operator running a command on a service's folder).
  if (::stat(dir.c_str(), &st) == 0 && st.st_uid != ::geteuid() && ::geteuid() != 0) {
    spdlog::warn("data folder {} belongs to user {}, not to this server's user {}; others may read or change it",
                 dir.string(), st.st_uid, ::geteuid());
  }
}

void make_private_database(const std::filesystem::path& file) {
  // An existing file is never opened here: closing any descriptor of a file drops every POSIX
  // lock this process holds on it, SQLite's own included, and another process would then take
  // itself for the last user and fold and delete the log under a live connection.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    if (errno != ENOENT) throw std::runtime_error("cannot read " + file.string() + ": " + reason());
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) throw std::runtime_error("cannot create database " + file.string() + ": " + reason());
    if (fd >= 0) ::close(fd);
  }
  tighten(file, 0600);
  // SQLite gives the log and its index the database file's mode; older ones may be wider.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const std::filesystem::path side = file.string() + suffix;
    std::error_code ec;
    if (std::filesystem::exists(side, ec)) tighten(side, 0600);
  }
}

DataFolderLock::DataFolderLock(const std::filesystem::path& dir) {
  const auto file = dir / "lock";
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) throw std::runtime_error("cannot open " + file.string() + ": " + reason());
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    const std::string why = reason();
    char pid[32] = {};
    const auto n = ::pread(fd_, pid, sizeof pid - 1, 0);
    ::close(fd_);
    fd_ = -1;
    if (held) {
      throw std::runtime_error(fmt::format("data folder {} is in use by another bongaro-server{}; stop it first or "
                                           "give another --data-dir",
                                           dir.string(), n > 0 ? fmt::format(" (process {})", std::string(pid, static_cast<std::size_t>(n))) : ""));
    }
    throw std::runtime_error("cannot lock " + file.string() + ": " + why);
  }
  const std::string pid = std::to_string(::getpid());
  if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.data(), pid.size(), 0) < 0) {
    spdlog::debug("cannot write the process id into {}", file.string());
  }
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

}  // namespace server
