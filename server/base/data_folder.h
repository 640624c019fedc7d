#pragma once
// The data folder holds every player's record and the client key: only its owner may enter
// it, and only one server at a time may serve from it.

#include <filesystem>

namespace server {

// Creates the folder, or tightens an existing one, to 0700; warns when it belongs to another
// user (unless run by root). Throws std::runtime_error.
void prepare_data_folder(const std::filesystem::path& dir);

// Creates the folder or tightens it to 0700 (tls/ inside the data folder).
void make_private_folder(const std::filesystem::path& dir);

// Creates the file empty if it is missing and sets it to 0600; the same for the SQLite
// journal files beside it that already exist. Call it before this process opens the database:
// it opens no existing file (chmod only), but creating one is an open and a close.
void make_private_database(const std::filesystem::path& file);

// An exclusive lock on the folder for the life of the object: a second server on the same
// folder would keep its own rank index over the shared database and count wrong.
class DataFolderLock {
 public:
  // Throws std::runtime_error when another process holds the lock.
  explicit DataFolderLock(const std::filesystem::path& dir);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace server
