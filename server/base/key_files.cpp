#include "server/base/key_files.h"

#include "server/base/random.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace server {

namespace {
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
  throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

bool usable_key(std::string_view key) {
  if (key.empty() || key.size() > 256) return false;
  for (char c : key) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}
}  // namespace

std::string read_key_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read key file " + path.string());
  std::string line;
  std::getline(in, line);
  const auto first = line.find_first_not_of(" \t\r");
  const auto last = line.find_last_not_of(" \t\r");
  const std::string key = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
  // The message names the file only: the content may be the secret itself.
  if (!usable_key(key)) throw std::runtime_error("key file " + path.string() + " holds no usable key");
  return key;
}

void write_file_atomically(const std::filesystem::path& path, std::string_view content, unsigned mode) {
  const std::filesystem::path temp = path.string() + ".tmp";
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) fail("cannot create", temp);
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      fail("cannot write", temp);
    }
    written += static_cast<std::size_t>(n);
  }
  // The mode given to open() is narrowed by the umask; set it exactly.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || ::fsync(fd) != 0) {
    ::close(fd);
    fail("cannot finish", temp);
  }
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) != 0) fail("cannot rename to", path);
  const auto dir = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  // The rename is durable only once the folder is: until then a crash may bring back the old
  // file, or none. EINVAL: a file system that has nothing to flush for folders.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) fail("cannot open the folder of", path);
  if (::fsync(dfd) != 0 && errno != EINVAL) {
    const int error = errno;
    ::close(dfd);
    errno = error;
    fail("cannot flush the folder of", path);
  }
  ::close(dfd);
}

std::string load_or_create_key(const std::filesystem::path& path) {
  if (std::filesystem::exists(path)) return read_key_file(path);
  const std::string key = random_hex_key();
  write_file_atomically(path, key + "\n", 0600);
  return key;
}

bool readable_by_others(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & 077) != 0;
}

}  // namespace server
