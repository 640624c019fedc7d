#include "server/http/connection.h"
#include "server/base/repeated_log.h"

#include "server/http/http_parse.h"
#include "server/http/tls_context.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>

#include <array>
#include <exception>
#include <optional>

namespace server::front_detail {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// What a handler threw, for the log.
std::string current_exception_text() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of a type not derived from std::exception";
  }
}

// One connection: requests one after another, each bounded in size and time.
template <bool Tls>
class Connection final : public Session {
 public:
  using Stream = std::conditional_t<Tls, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

  Connection(tcp::socket&& socket, ListenerState& listener, std::string address, Registry& registry,
             ListenerState::SlotRef slot)
      : executor_(socket.get_executor()), raw_(std::move(socket)), first_byte_(executor_), listener_(listener),
        address_(std::move(address)), registry_(registry), slot_(slot) {
    if constexpr (!Tls) stream_.emplace(std::move(raw_));
  }

  ~Connection() override {
    listener_.release(slot_);
    registry_.remove(this);
  }

  void start() override {
    net::dispatch(executor_, [self = shared()] {
      if constexpr (Tls) {
        self->await_client_hello();
      } else {
        self->wait_request();
      }
    });
  }

  void close() override {
    net::dispatch(executor_, [self = shared()] { self->drop(); });
  }

 private:
  std::shared_ptr<Connection> shared() { return std::static_pointer_cast<Connection>(shared_from_this()); }
  Stream& stream() { return *stream_; }
  beast::tcp_stream& lowest() { return beast::get_lowest_layer(*stream_); }

  // The TLS stream and its buffers (some 40 KiB) are made once the client speaks: a
  // connection that never sends costs its socket and little more.
  void await_client_hello() {
    first_byte_.expires_after(std::min(limits().handshake_timeout, limits().header_timeout));
    first_byte_.async_wait([self = shared()](const beast::error_code& ec) {
      if (!ec) self->drop();
    });
    raw_.async_wait(tcp::socket::wait_read, [self = shared()](const beast::error_code& ec) {
      self->first_byte_.cancel();
      if (ec || !self->raw_.is_open()) return self->drop();
      if constexpr (Tls) {
        // The context current at the handshake: a reload applies to connections not yet spoken.
        self->tls_ = self->listener_.config.tls->current();
        self->stream_.emplace(std::move(self->raw_), *self->tls_);
        self->lowest().expires_after(std::min(self->limits().handshake_timeout, self->limits().header_timeout));
        self->stream().async_handshake(net::ssl::stream_base::server,
                                       [self](const beast::error_code& e) { self->on_handshake(e); });
      }
    });
  }
  const FrontLimits& limits() const { return listener_.config.limits; }

  void on_handshake(const beast::error_code& ec) {
    if (ec) return drop();
    wait_request();
  }

  // An idle connection waits for the first byte of its next request under the idle timeout;
  // from there the whole head must come within the header timeout.
  void wait_request() {
    listener_.set_idle(slot_, true);
    if (buffer_.size() > 0) return read_header();
    lowest().expires_after(limits().idle_timeout);
    stream().async_read_some(buffer_.prepare(4096), [self = shared()](const beast::error_code& ec, std::size_t n) {
      if (ec) return self->drop();
      self->buffer_.commit(n);
      self->read_header();
    });
  }

  void read_header() {
    parser_.emplace();
    apply_limits(*parser_, limits());
    lowest().expires_after(limits().header_timeout);
    http::async_read_header(stream(), buffer_, *parser_, [self = shared()](const beast::error_code& ec, std::size_t) {
      self->on_header(ec);
    });
  }

  void on_header(const beast::error_code& ec) {
    if (ec) return fail(ec);
    listener_.set_idle(slot_, false);  // a request in hand
    if (auto refusal = check_head(*parser_, limits())) return refuse(*refusal);
    if (parser_->is_done()) return answer();
    const auto expect = parser_->get()[http::field::expect];
    if (beast::iequals(expect, "100-continue")) {
      // Clients that ask wait for this before they send the body.
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      lowest().expires_after(limits().write_timeout);
      net::async_write(stream(), net::buffer(kContinue), [self = shared()](const beast::error_code& e, std::size_t) {
        if (e) return self->drop();
        self->read_body();
      });
      return;
    }
    read_body();
  }

  void read_body() {
    lowest().expires_after(limits().body_timeout);
    http::async_read(stream(), buffer_, *parser_, [self = shared()](const beast::error_code& ec, std::size_t) {
      if (ec) return self->fail(ec);
      self->answer();
    });
  }

  // A read that failed: answered when it was the request's fault and the peer still listens.
  void fail(const beast::error_code& ec) {
    const auto refusal = refusal_for(ec, *parser_, limits());
    if (!refusal) return drop();
    refuse(*refusal);
  }

  void refuse(const Refusal& refusal) {
    if (listener_.config.events.refused_request) listener_.config.events.refused_request(refusal.status);
    spdlog::debug("{}: refused a request from {}: {} {}", listener_.config.name, address_, refusal.status,
                  refusal.message);
    send(refusal_response(refusal), false, false);
  }

  void answer() {
    const bool keep_alive = parser_->keep_alive();
    const bool head = parser_->get().method() == http::verb::head;
    HttpRequest request = take_request(*parser_, address_);
    parser_.reset();
    if (listener_.config.async_handler) return answer_later(std::move(request), keep_alive, head);
    HttpResponse response;
    try {
      response = listener_.config.handler(request);
    } catch (...) {
      response = handler_failed(request.method, logged_path(request.target));
    }
    send(std::move(response), keep_alive, head);
  }

  // The answer comes back on this connection's thread; the connection stays open (and
  // counted busy) until it does. Nothing reads meanwhile: requests are answered in order.
  void answer_later(HttpRequest&& request, bool keep_alive, bool head) {
    auto once = std::make_shared<std::atomic<bool>>(false);
    HttpReply reply = [self = shared(), keep_alive, head, once](HttpResponse r) {
      if (once->exchange(true)) return;
      net::post(self->executor_, [self, keep_alive, head, r = std::move(r)]() mutable {
        self->send(std::move(r), keep_alive, head);
      });
    };
    const std::string method = request.method;
    const std::string path = logged_path(request.target);
    try {
      listener_.config.async_handler(std::move(request), reply);
    } catch (...) {
      reply(handler_failed(method, path));
    }
  }

  // Whatever a handler throws, std::exception or not, is logged and answered 500: escaping,
  // it would end the I/O thread and the process with it. Called inside a catch block.
  HttpResponse handler_failed(const std::string& method, const std::string& path) {
    const std::string what = current_exception_text();
    request_failures().report(spdlog::level::err, listener_.config.name + ": " + failure_cause(what),
                              fmt::format("{}: {} {}: {}", listener_.config.name, method, path, what));
    return refusal_response(Refusal{500, "Request failed."});
  }
  static std::string logged_path(const std::string& target) {
    return target.substr(0, target.find('?')).substr(0, 128);
  }

  void send(HttpResponse&& r, bool keep_alive, bool head) {
    // Answers on their way are bounded in all: a reader that never reads holds its answer
    // until the write deadline, and many of them would hold the memory of many answers.
    const std::size_t bytes = head ? 0 : r.body.size();
    if (bytes > kSmallAnswer) {
      if (listener_.pending_answer_bytes.fetch_add(bytes) + bytes > limits().pending_answer_bytes) {
        listener_.pending_answer_bytes.fetch_sub(bytes);
        r = refusal_response(Refusal{503, "The server is busy sending other answers; try again shortly."});
        r.headers.emplace_back("Retry-After", "1");
      } else {
        reserved_ = bytes;
      }
    }
    response_.emplace();
    auto& res = *response_;
    res.version(11);
    res.result(static_cast<unsigned>(r.status));
    if (!r.content_type.empty()) res.set(http::field::content_type, r.content_type);
    for (auto& [name, value] : r.headers) res.insert(name, value);
    res.content_length(r.body.size());
    if (!head) res.body() = std::move(r.body);
    res.keep_alive(keep_alive);
    lowest().expires_after(limits().write_timeout);
    // Over TLS an answer leaves a record (at most 16 KiB) and a send at a time. Held back
    // until the last, the records of a large answer go out as one: each send on its own costs
    // the peer a wakeup and both sides a pass through the network stack.
    const bool corked = Tls && res.body().size() > kTlsRecordBytes && set_cork(true);
    http::async_write(stream(), res, [self = shared(), keep_alive, corked](const beast::error_code& ec, std::size_t) {
      if (corked) self->set_cork(false);
      self->response_.reset();
      self->listener_.pending_answer_bytes.fetch_sub(self->reserved_);
      self->reserved_ = 0;
      if (ec) return self->drop();
      if (keep_alive) return self->wait_request();
      self->linger();
    });
  }

  // After a last answer, the peer may still be sending (a header flood, a body never read).
  // Closing with unread bytes would reset the connection and could lose the answer on its
  // way, so the sending side is shut and what arrives is read and dropped for a moment.
  void linger() {
    listener_.set_idle(slot_, true);  // closing anyway
    beast::error_code ec;
    lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return drop();
    lowest().expires_after(std::chrono::seconds(2));
    drain();
  }
  void drain() {
    if (!scratch_) scratch_ = std::make_unique<std::array<char, 4096>>();
    lowest().async_read_some(net::buffer(*scratch_), [self = shared()](const beast::error_code& ec, std::size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > (std::size_t{1} << 20)) return self->drop();
      self->drain();
    });
  }

  static constexpr std::size_t kTlsRecordBytes = 16 * 1024;
  static constexpr std::size_t kSmallAnswer = 64 * 1024;  // never refused for the budget

  bool set_cork(bool on) {
    const int value = on ? 1 : 0;
    return ::setsockopt(lowest().socket().native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value) == 0;
  }

  void drop() {
    beast::error_code ec;
    first_byte_.cancel();
    if (!stream_) {
      raw_.shutdown(tcp::socket::shutdown_both, ec);
      raw_.close(ec);
      return;
    }
    lowest().socket().shutdown(tcp::socket::shutdown_both, ec);
    lowest().close();
  }

  std::shared_ptr<net::ssl::context> tls_;  // the context its handshake used (TLS only)
  net::any_io_executor executor_;
  tcp::socket raw_;                 // until the stream is made
  net::steady_timer first_byte_;    // the wait for a TLS client's first byte
  std::optional<Stream> stream_;
  ListenerState& listener_;
  std::string address_;
  Registry& registry_;
  ListenerState::SlotRef slot_;
  beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  std::optional<http::response<http::string_body>> response_;
  std::unique_ptr<std::array<char, 4096>> scratch_;  // only while lingering
  std::size_t drained_ = 0;
  std::size_t reserved_ = 0;  // of the listener's pending answer bytes
};

}  // namespace

std::shared_ptr<Session> make_connection(tcp::socket&& socket, ListenerState& listener, std::string address,
                                         Registry& registry, ListenerState::SlotRef slot) {
  if (listener.config.tls) {
    return std::make_shared<Connection<true>>(std::move(socket), listener, std::move(address), registry, slot);
  }
  return std::make_shared<Connection<false>>(std::move(socket), listener, std::move(address), registry, slot);
}

}  // namespace server::front_detail
