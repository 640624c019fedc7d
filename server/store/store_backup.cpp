/*
 * Puts a complete file in place of another in one step, either as a copy of a live SQLite database
 * or from pieces handed in by a caller. Both ways fill a temporary file next to the target, flush
 * it, rename it over the target and then flush the folder. A failure before the rename leaves the
 * old target untouched.
 */
#include "server/store/store_backup.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace server {

namespace {

std::string reason() { return std::strerror(errno); }

// The same folder means the same file system, which rename() needs to replace the target
// atomically. The process id keeps processes apart (a.db becomes a.db.partial-4242), but two
// writers of one target within a process would share the name.
std::filesystem::path temp_beside(const std::filesystem::path& target) {
  return target.string() + ".partial-" + std::to_string(::getpid());
}

// A rename survives a power loss only once its folder is flushed too. This is best effort:
// failures are not reported, as the new file is already in place.
void sync_folder(const std::filesystem::path& file) {
  const auto dir = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

class Connection {
 public:
  Connection(const std::filesystem::path& file, int flags) {
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      // SQLite hands back a handle even when opening fails, except when it cannot allocate one. It
      // must be closed here, since the destructor does not run for a constructor that throws.
      const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("cannot open " + file.string() + ": " + why);
    }
    sqlite3_busy_timeout(db_, 10000);
  }
  ~Connection() { sqlite3_close(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

std::int64_t backup_sqlite_store(const std::filesystem::path& source, const std::filesystem::path& target) {
  const auto temp = temp_beside(target);
  ::unlink(temp.c_str());
  // Owner-only from its first byte: it holds every player's record.
  const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + temp.string() + ": " + reason());
  ::close(fd);  // nobody has it open yet: no lock to lose
  try {
    {
      // This scope closes both connections before the file is flushed and renamed.
      Connection from(source, SQLITE_OPEN_READONLY);
      Connection to(temp, SQLITE_OPEN_READWRITE);
      sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
      if (backup == nullptr) throw std::runtime_error(std::string("cannot back up: ") + sqlite3_errmsg(to.get()));
      // All pages in one step: one read transaction, so one consistent state, and no restart
      // however busy the server's writers are.
      int rc = SQLITE_OK;
      do {
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
      } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
      // Must come before the connections close; an unfinished backup would keep its destination
      // from closing.
      sqlite3_backup_finish(backup);
      if (rc != SQLITE_DONE) throw std::runtime_error(std::string("backup failed: ") + sqlite3_errstr(rc));
      // The copy stands alone: its pages in the file itself, no log beside it.
      char* error = nullptr;
      // Only the main file is renamed, so pages still in the log would be lost to the copy.
      if (sqlite3_exec(to.get(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("backup failed: " + why);
      }
    }
    // Opened only now because closing any descriptor of a file drops the process's POSIX locks on
    // it, including those of an open connection.
    const int sync_fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (sync_fd < 0 || ::fsync(sync_fd) != 0) {
      if (sync_fd >= 0) ::close(sync_fd);
      throw std::runtime_error("cannot write " + temp.string() + ": " + reason());
    }
    ::close(sync_fd);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
      throw std::runtime_error("cannot write " + target.string() + ": " + reason());
    }
  } catch (...) {
    ::unlink(temp.c_str());
    for (const char* side : {"-wal", "-shm", "-journal"}) ::unlink((temp.string() + side).c_str());
    throw;
  }
  for (const char* side : {"-wal", "-shm"}) ::unlink((temp.string() + side).c_str());
  sync_folder(target);
  std::error_code ec;
  // With ec, a failed size query does not throw after the copy is in place; the result is then -1.
  return static_cast<std::int64_t>(std::filesystem::file_size(target, ec));
}

// temp_ is built from target_, not from the moved-from parameter, which relies on target_ being
// declared first.
DurableFileWriter::DurableFileWriter(std::filesystem::path target)
    : target_(std::move(target)), temp_(temp_beside(target_)) {
  ::unlink(temp_.c_str());
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) throw std::runtime_error("cannot create " + temp_.string() + ": " + reason());
}

DurableFileWriter::~DurableFileWriter() {
  // An open descriptor marks an uncommitted file, including one whose fsync failed in commit().
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

void DurableFileWriter::write(const char* data, std::size_t size) {
  // One call may take only part of the data: if 4096 of 10000 bytes are written, the loop goes on
  // with the other 5904.
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot write " + temp_.string() + ": " + reason());
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void DurableFileWriter::commit() {
  if (::fsync(fd_) != 0) throw std::runtime_error("cannot write " + temp_.string() + ": " + reason());
  ::close(fd_);
  // From here the destructor leaves the file alone, so a failed rename has to remove it itself.
  fd_ = -1;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    // Saved first, because unlink() may overwrite errno.
    const std::string why = reason();
    ::unlink(temp_.c_str());
    throw std::runtime_error("cannot write " + target_.string() + ": " + why);
  }
  sync_folder(target_);
}

}  // namespace server
