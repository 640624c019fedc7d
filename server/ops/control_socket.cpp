/*
 * Carries operator commands over a Unix stream socket between a client process and the running
 * server. One thread waits for connections, checks the peer's user and starts a thread per
 * connection, which reads one request line, runs the handler and writes the answer through a
 * buffering reply. The client side parses that stream back into lines, data and a final status.
 * The connection list, its done flags and the stopping flag are shared under one mutex. Shutdown
 * depends on order: cut the connections, wake and join the acceptor, join the rest, then close the
 * descriptors.
 */
#include "server/ops/control_socket.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace server {

namespace {

constexpr std::size_t kMaxRequestBytes = 64 * 1024;
constexpr int kRequestTimeoutMs = 10000;
constexpr std::size_t kReplyBuffer = 64 * 1024;

std::string reason() { return std::strerror(errno); }

// A socket address for the file. A path too long for sun_path goes through the folder's
// descriptor in /proc, which the kernel resolves like the path itself.
class SocketAddress {
 public:
  explicit SocketAddress(const std::filesystem::path& file) {
    std::string path = file.string();
    // The test is >= because the terminating NUL needs a byte too. With descriptor 5, a long
    // folder shrinks to /proc/self/fd/5/control.sock, 28 characters; the descriptor has to stay
    // open as long as the address is in use, so the destructor closes it.
    if (path.size() >= sizeof address_.sun_path) {
      dir_fd_ = ::open(file.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (dir_fd_ < 0) throw std::runtime_error("cannot open " + file.parent_path().string() + ": " + reason());
      path = fmt::format("/proc/self/fd/{}/{}", dir_fd_, file.filename().string());
      if (path.size() >= sizeof address_.sun_path) throw std::runtime_error("socket name too long: " + path);
    }
    address_.sun_family = AF_UNIX;
    std::memcpy(address_.sun_path, path.c_str(), path.size() + 1);
  }
  ~SocketAddress() {
    if (dir_fd_ >= 0) ::close(dir_fd_);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t size() const { return sizeof address_; }

 private:
  sockaddr_un address_{};
  int dir_fd_ = -1;
};

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a vanished peer an
    // error return instead of a SIGPIPE, which would end the process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The request line, or empty when the client sent none in time.
std::string read_request(int fd) {
  std::string text;
  char buffer[4096];
  while (text.find('\n') == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kRequestTimeoutMs) <= 0) return {};
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxRequestBytes) return {};
  }
  return text.substr(0, text.find('\n'));
}

}  // namespace

std::filesystem::path control_socket_file(const std::filesystem::path& data_dir) { return data_dir / "control.sock"; }

void ControlReply::send(std::string_view bytes) {
  if (!send_all(fd_, bytes)) throw std::runtime_error("the client went away");
}

void ControlReply::flush() {
  if (buffer_.empty()) return;
  send(buffer_);
  buffer_.clear();
}

void ControlReply::line(std::string_view text) {
  buffer_ += '>';
  buffer_ += text;
  buffer_ += '\n';
  if (buffer_.size() >= kReplyBuffer) flush();
}

void ControlReply::file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read " + path.string() + ": " + reason());
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot read " + path.string() + ": " + reason());
  }
  // The header goes behind output lines still waiting in the buffer, so the flush sends both in
  // order before the raw bytes. The size is fixed here: bytes appended to the file later are not
  // sent.
  buffer_ += fmt::format("{{\"data\":{}}}\n", st.st_size);
  std::string chunk(1 << 20, '\0');
  off_t left = st.st_size;
  try {
    flush();
    while (left > 0) {
      const ssize_t n = ::read(fd, chunk.data(), static_cast<std::size_t>(std::min<off_t>(left, static_cast<off_t>(chunk.size()))));
      if (n < 0 && errno == EINTR) continue;
      // The size is promised already: a short file would leave the client waiting.
      if (n <= 0) throw std::runtime_error("reading " + path.string() + " failed");
      send(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
      left -= n;
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

void ControlReply::finish(int status, const std::string& error) {
  nlohmann::json last{{"status", status}};
  if (!error.empty()) last["error"] = error;
  // Error text may hold bytes that are not valid UTF-8, on which a plain dump would throw; they
  // are replaced instead. JSON escapes newlines, so the frame stays on one line.
  buffer_ += last.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  buffer_ += '\n';
  flush();
}

ControlServer::ControlServer(const std::filesystem::path& data_dir, ControlHandler handler)
    : file_(control_socket_file(data_dir)), handler_(std::move(handler)) {
  SocketAddress address(file_);
  // Only a crashed server leaves one behind: the caller holds the folder.
  if (::unlink(file_.c_str()) != 0 && errno != ENOENT) {
    throw std::runtime_error("cannot remove the stale " + file_.string() + ": " + reason());
  }
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("cannot make the control socket: " + reason());
  // The folder is owner-only, so nobody else can reach the socket before its chmod.
  if (::bind(listen_fd_, address.get(), address.size()) != 0 || ::chmod(file_.c_str(), 0600) != 0 ||
      ::listen(listen_fd_, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    // Taken before the cleanup, whose calls may overwrite errno. The cleanup is done by hand
    // because the destructor does not run for an object whose constructor throws.
    const std::string why = reason();
    ::close(listen_fd_);
    if (wake_[0] >= 0) ::close(wake_[0]);
    if (wake_[1] >= 0) ::close(wake_[1]);
    ::unlink(file_.c_str());
    throw std::runtime_error("cannot listen on " + file_.string() + ": " + why);
  }
  acceptor_ = std::thread([this] { accept_loop(); });
}

ControlServer::~ControlServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& c : connections_) {
      // serve closes the descriptor and sets done under this same mutex, so a number already
      // closed, and perhaps given out again, is not shut down here. The shutdown makes a blocked
      // recv or send in a serving thread return.
      if (!c->done) ::shutdown(c->fd, SHUT_RDWR);
    }
  }
  // The acceptor polls without a timeout, so it needs this byte to notice the end. It is joined
  // before the listening socket and the pipe, which it uses, are closed.
  const char wake = 1;
  (void)!::write(wake_[1], &wake, 1);
  if (acceptor_.joinable()) acceptor_.join();
  reap(true);
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  ::unlink(file_.c_str());
}

void ControlServer::accept_loop() {
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      spdlog::error("control socket: {}", reason());
      return;
    }
    if (p[1].revents != 0) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || (peer.uid != ::geteuid() && peer.uid != 0)) {
      spdlog::warn("control socket: refused a connection of user {}", peer.uid);
      ::close(fd);
      continue;
    }
    // Joins the threads that have finished by now. It comes before the lock because reap takes the
    // same mutex itself.
    reap(false);
    std::lock_guard lock(mutex_);
    // The destructor has already cut the connections it found in the list; one added now would be
    // missed, and joining its thread could wait for its client.
    if (stopping_) {
      ::close(fd);
      return;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    Connection* raw = c.get();
    connections_.push_back(std::move(c));
    // The lock is still held, so even a very short serve cannot set done, and so be reaped, before
    // its thread object is stored. The raw pointer stays good when the list grows, because the
    // Connection is on the heap.
    raw->thread = std::thread([this, raw] { serve(*raw); });
  }
}

void ControlServer::serve(Connection& connection) {
  ControlReply reply(connection.fd);
  std::string command;
  try {
    // With exceptions off, a bad parse gives a discarded value, which is no object. An empty, late
    // or oversized request therefore gets the same answer, status 2, as one without a command.
    const auto request = nlohmann::json::parse(read_request(connection.fd), nullptr, false);
    if (!request.is_object() || !request.contains("command") || !request["command"].is_string()) {
      reply.finish(2, "a request is one JSON object with \"command\", on one line");
    } else {
      command = request["command"].get<std::string>();
      // A handler's exception is answered with status 1 on the same connection; if writing that
      // answer throws too, the client is gone and the outer catch takes it.
      try {
        handler_(request, reply);
        reply.finish(0, {});
      } catch (const std::exception& e) {
        spdlog::warn("control socket: {} failed: {}", command, e.what());
        reply.finish(1, e.what());
      }
    }
  } catch (const std::exception& e) {
    spdlog::debug("control socket: {}", e.what());  // the client went away
  }
  std::lock_guard lock(mutex_);
  ::close(connection.fd);
  connection.done = true;
}

void ControlServer::reap(bool all) {
  std::vector<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (all || (*it)->done) {
        finished.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Joined outside the lock: a serving thread needs the mutex for its last step, so waiting for it
  // under the lock would deadlock.
  for (auto& c : finished) c->thread.join();
}

std::unique_ptr<ControlClient> ControlClient::connect(const std::filesystem::path& data_dir) {
  const auto file = control_socket_file(data_dir);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return nullptr;
  SocketAddress address(file);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("cannot make a socket: " + reason());
  if (::connect(fd, address.get(), address.size()) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == ECONNREFUSED || error == ENOENT) return nullptr;  // a crashed server's, or just gone
    throw std::runtime_error("cannot reach the server at " + file.string() + ": " + std::strerror(error));
  }
  return std::unique_ptr<ControlClient>(new ControlClient(fd));
}

ControlClient::~ControlClient() { ::close(fd_); }

ControlResult ControlClient::run(const nlohmann::json& request, const std::function<void(std::string_view)>& on_line,
                                 const std::function<void(std::string_view)>& on_data) {
  if (!send_all(fd_, request.dump() + "\n")) return ControlResult{1, "the server closed the control connection"};
  std::string buffer;
  std::size_t start = 0;
  std::uint64_t data_left = 0;
  char chunk[1 << 16];
  for (;;) {
    // Whole lines and data first, then more from the socket.
    while (start < buffer.size()) {
      // With 10 bytes promised and 4 in the buffer, these 4 are handed over, 6 stay owed and the
      // next recv supplies them. Bytes are counted off even without on_data, or file content would
      // be parsed as lines.
      if (data_left > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(data_left, buffer.size() - start));
        if (on_data) on_data(std::string_view(buffer).substr(start, n));
        start += n;
        data_left -= n;
        continue;
      }
      const auto end = buffer.find('\n', start);
      if (end == std::string::npos) break;
      const std::string_view line = std::string_view(buffer).substr(start, end - start);
      start = end + 1;
      if (!line.empty() && line.front() == '>') {
        on_line(line.substr(1));
        continue;
      }
      const auto frame = nlohmann::json::parse(line, nullptr, false);
      if (frame.is_object() && frame.contains("data") && frame["data"].is_number_unsigned()) {
        data_left = frame["data"].get<std::uint64_t>();
      } else if (frame.is_object() && frame.contains("status") && frame["status"].is_number_integer()) {
        return ControlResult{frame["status"].get<int>(), frame.value("error", "")};
      } else {
        return ControlResult{1, "the server's answer is not understood"};
      }
    }
    // Drops what was used in one go and keeps an unfinished line at the front for the next bytes
    // to complete.
    buffer.erase(0, start);
    start = 0;
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return ControlResult{1, "the server closed the control connection before it answered"};
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace server
