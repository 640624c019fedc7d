#pragma once
// The HTTP(S) front: event-driven, a small fixed pool of I/O threads serving any number of
// listeners, so an open connection costs memory, not a thread. Each listener is an address,
// an optional TLS context and a handler; requests are parsed strictly and bounded in size
// and time before the handler sees them.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string target;  // as received
  Headers headers;     // as received, in order
  std::string body;
  std::string remote_address;  // the peer's address without its port: "127.0.0.1", "::1"

  // The first header of that name, compared without case.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string content_type;
  Headers headers;
  std::string body;  // bytes, sent as they are
};

using HttpHandler = std::function<HttpResponse(HttpRequest&)>;
// Answers once, from any thread, whenever the answer is ready.
using HttpReply = std::function<void(HttpResponse)>;
// A handler that may answer later: it hands slow work to threads of its own and returns, so
// that the I/O thread goes on serving other connections meanwhile.
using AsyncHttpHandler = std::function<void(HttpRequest&&, HttpReply)>;

struct FrontLimits {
  std::size_t header_bytes = 16 * 1024;  // request line and headers (431; 414 for the line alone)
  std::size_t target_bytes = 8 * 1024;   // the request target (414)
  std::size_t body_bytes = 1 << 20;      // decided from Content-Length before reading (413)
  std::chrono::milliseconds handshake_timeout{std::chrono::seconds(5)};  // the TLS handshake
  std::chrono::milliseconds header_timeout{std::chrono::seconds(10)};    // from its first byte, all headers
  std::chrono::milliseconds body_timeout{std::chrono::seconds(20)};      // the whole body
  std::chrono::milliseconds idle_timeout{std::chrono::seconds(5)};       // waiting for the next request
  std::chrono::milliseconds write_timeout{std::chrono::seconds(20)};   // the whole answer
  // Answer bytes on their way to the listener's clients at most; an answer over 64 KiB that
  // does not fit is 503 with Retry-After.
  std::size_t pending_answer_bytes = std::size_t{256} << 20;
  // When one is reached, the connection idle longest (of that address, or of all) is closed
  // for the newcomer; new ones are refused only while every one in the way has a request in hand.
  std::size_t max_connections = 10000;
  std::size_t max_connections_per_address = 256;
};

// What a listener reports as it goes, for metrics. Called on I/O threads.
struct FrontEvents {
  // A request the front answered itself, before any handler: 400, 413, 414, 431.
  std::function<void(int status)> refused_request;
  // A connection closed at once because of a connection limit.
  std::function<void(bool per_address)> refused_connection;
  // An idle connection closed to make room for a new one.
  std::function<void()> evicted_connection;
};

class TlsContext;
// A server TLS context with the certificate chain and key in PEM files. Throws
// std::runtime_error with OpenSSL's reason.
// Errors name the file at fault: the certificate or the key that cannot be read or used,
// or a key that does not belong to the certificate.
std::shared_ptr<TlsContext> make_tls_context(const std::filesystem::path& cert_file,
                                             const std::filesystem::path& key_file);
// Loads the files again for the connections accepted from now on; open connections keep
// theirs. Throws as make_tls_context does and then leaves the context as it was.
void reload_tls_context(TlsContext& tls, const std::filesystem::path& cert_file,
                        const std::filesystem::path& key_file);

struct Listener {
  std::string name;  // for the log
  std::string address = "127.0.0.1";
  int port = 0;                     // 0: any free port
  std::shared_ptr<TlsContext> tls;  // empty: plain HTTP
  HttpHandler handler;
  AsyncHttpHandler async_handler;  // when set, in place of handler
  FrontLimits limits;
  FrontEvents events;
};

class Front {
 public:
  explicit Front(std::size_t io_threads);
  ~Front() noexcept;  // stops; what fails in stopping is logged

  Front(const Front&) = delete;
  Front& operator=(const Front&) = delete;

  // Binds and listens at once; connections are served once start() has run. Returns the
  // port. Throws std::runtime_error.
  int listen(Listener listener);

  void start();
  // Stops accepting, closes every connection and joins the I/O threads.
  void stop();

  // Open connections of the listener on that port (all listeners with port 0).
  std::size_t open_connections(int port = 0) const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace server
