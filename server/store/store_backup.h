#pragma once
// A consistent copy of a SQLite store, taken while it is in use: SQLite's online backup reads
// the whole database in one read transaction, which writers in WAL mode do not wait for.

#include <cstdint>
#include <filesystem>

namespace server {

// Copies the database `source` into `target` (replaced; written beside it first, made durable,
// then renamed into place, mode 0600). Returns the copy's size in bytes. Throws
// std::runtime_error.
std::int64_t backup_sqlite_store(const std::filesystem::path& source, const std::filesystem::path& target);

// Writes a file received in pieces (the backup through a running server) the same way: beside
// the target first, made durable, then renamed into place.
class DurableFileWriter {
 public:
  explicit DurableFileWriter(std::filesystem::path target);
  ~DurableFileWriter();  // removes the unfinished file unless commit() ran
  DurableFileWriter(const DurableFileWriter&) = delete;
  DurableFileWriter& operator=(const DurableFileWriter&) = delete;

  void write(const char* data, std::size_t size);
  void commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
};

}  // namespace server
