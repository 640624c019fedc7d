#include "server/http/http_front.h"
#include "server/base/repeated_log.h"

#include "server/http/http_parse.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/intrusive/list.hpp>
#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <malloc.h>

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <variant>

namespace server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// The listener's certificate and key: a reload swaps in a new context for the connections
// accepted from then on, while each open connection keeps the one it was accepted with.
class TlsContext {
 public:
  explicit TlsContext(std::shared_ptr<net::ssl::context> ctx) : ctx_(std::move(ctx)) {}
  std::shared_ptr<net::ssl::context> current() const {
    std::lock_guard lock(mutex_);
    return ctx_;
  }
  void replace(std::shared_ptr<net::ssl::context> ctx) {
    std::lock_guard lock(mutex_);
    ctx_ = std::move(ctx);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<net::ssl::context> ctx_;
};

namespace {

std::string openssl_error() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return "unknown TLS error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

// Connections closed since the memory was last given back.
std::atomic<std::uint64_t> closed_since_trim{0};

// Fixed allocator thresholds in place of glibc's sliding ones. Once a large block (a 1 MiB
// body, a big answer) has been freed, glibc raises both to its size, up to 32 MiB and 64 MiB:
// from then on blocks that size come from the threads' arenas, and each arena keeps up to the
// trim threshold free at its top, which malloc_trim does not return for any arena but the
// main one. With twenty-odd threads that is memory a burst leaves behind for good. Large
// blocks are mapped on their own instead and unmapped when freed; an arena's top beyond a
// little is given back as it frees.
void keep_allocator_lean() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 256 * 1024);
  });
}

// The peer's address as the API sees it: IPv4 peers of a dual-stack socket without the
// "::ffff:" prefix.
std::string peer_address(const tcp::socket& socket) {
  beast::error_code ec;
  const auto endpoint = socket.remote_endpoint(ec);
  if (ec) return {};
  auto address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
  }
  return address.to_string();
}

}  // namespace

namespace {

// Opening the file first names the file that cannot be read: the service's user may lack
// the right to a root-only key while the certificate beside it is public.
void check_readable(const std::filesystem::path& file, const char* what) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!f) throw std::runtime_error(fmt::format("cannot read {} {}: {}", what, file.string(), std::strerror(errno)));
}

std::shared_ptr<net::ssl::context> new_ssl_context(const std::filesystem::path& cert_file,
                                                   const std::filesystem::path& key_file) {
  check_readable(cert_file, "certificate");
  check_readable(key_file, "key");
  auto tls = std::make_shared<net::ssl::context>(net::ssl::context::tls_server);
  SSL_CTX* ctx = tls->native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  // An idle connection gives its read and write buffers back: a thousand of them then cost
  // little more than their sockets.
  SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
  // AES-128-GCM first: as strong as needed here and the cheapest with AES instructions,
  // which matters when answers carry hundreds of records.
  SSL_CTX_set_ciphersuites(ctx, "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256");
  SSL_CTX_set_cipher_list(ctx, "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                               "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                               "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305");
  if (SSL_CTX_use_certificate_chain_file(ctx, cert_file.c_str()) != 1) {
    throw std::runtime_error("cannot use certificate " + cert_file.string() + ": " + openssl_error());
  }
  std::unique_ptr<FILE, int (*)(FILE*)> key_in(std::fopen(key_file.c_str(), "rb"), &std::fclose);
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(
      key_in ? PEM_read_PrivateKey(key_in.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
  if (!key) throw std::runtime_error("cannot use key " + key_file.string() + ": " + openssl_error());
  if (SSL_CTX_use_PrivateKey(ctx, key.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
    throw std::runtime_error("key " + key_file.string() + " does not belong to certificate " + cert_file.string() +
                             ": " + openssl_error());
  }
  return tls;
}

}  // namespace

std::shared_ptr<TlsContext> make_tls_context(const std::filesystem::path& cert_file,
                                             const std::filesystem::path& key_file) {
  return std::make_shared<TlsContext>(new_ssl_context(cert_file, key_file));
}

void reload_tls_context(TlsContext& tls, const std::filesystem::path& cert_file,
                        const std::filesystem::path& key_file) {
  tls.replace(new_ssl_context(cert_file, key_file));
}

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  virtual ~Session() = default;
  virtual void start() = 0;
  virtual void close() = 0;  // from any thread
};

struct ListenerState {
  ListenerState(net::io_context& ioc, Listener l)
      : config(std::move(l)), strand(net::make_strand(ioc)), acceptor(strand), retry(strand) {}

  Listener config;
  net::strand<net::io_context::executor_type> strand;  // the acceptor's and the timer's
  tcp::acceptor acceptor;
  net::steady_timer retry;  // after a failed accept (out of descriptors), so as not to spin
  int port = 0;
  std::atomic<std::size_t> open{0};
  std::atomic<std::size_t> pending_answer_bytes{0};

  // One per open connection. A connection is idle while it has no request in hand: in its
  // TLS handshake, waiting for a request or still reading its head. The idle ones are linked
  // in the order they became idle, in all and per address, so that the one idle longest is
  // the first of its list: finding it costs nothing however many are open.
  struct Address;
  struct Slot {
    explicit Slot(std::string a) : address(std::move(a)) {}
    std::string address;
    Address* group = nullptr;  // its address's count and idle list
    std::weak_ptr<Session> session;
    bool evicted = false;  // counted out already, closing
    boost::intrusive::list_member_hook<> idle_in_all, idle_in_address;
  };
  using SlotRef = std::list<Slot>::iterator;
  template <boost::intrusive::list_member_hook<> Slot::*Hook>
  using IdleList = boost::intrusive::list<Slot, boost::intrusive::member_hook<Slot, boost::intrusive::list_member_hook<>, Hook>,
                                          boost::intrusive::constant_time_size<false>>;
  struct Address {
    std::size_t open = 0;
    IdleList<&Slot::idle_in_address> idle;
  };

  std::mutex mutex;
  std::list<Slot> slots;
  std::unordered_map<std::string, Address> per_address;  // its nodes stay put: slots point at them
  IdleList<&Slot::idle_in_all> idle;

  // Counts the connection in, idle. When a limit is reached, the connection idle longest (of
  // that address when its own limit is, else of all) is closed to make room: a flood of idle
  // connections then takes no place from a client that asks. Refused (saying which limit)
  // only when every connection in the way has a request in hand.
  std::variant<SlotRef, bool> admit(const std::string& address, std::shared_ptr<Session>& evict) {
    std::lock_guard lock(mutex);
    const bool all_full = open.load() >= config.limits.max_connections;
    const auto known = per_address.find(address);
    const bool address_full = known != per_address.end() && known->second.open >= config.limits.max_connections_per_address;
    if (all_full || address_full) {
      if (address_full ? known->second.idle.empty() : idle.empty()) return address_full;
      Slot& victim = address_full ? known->second.idle.front() : idle.front();
      victim.evicted = true;
      evict = victim.session.lock();
      count_out(victim);
    }
    Address& group = per_address[address];
    ++group.open;
    ++open;
    Slot& slot = slots.emplace_front(address);
    slot.group = &group;
    idle.push_back(slot);
    group.idle.push_back(slot);
    return slots.begin();
  }
  void attach(SlotRef slot, const std::shared_ptr<Session>& session) {
    std::lock_guard lock(mutex);
    slot->session = session;
  }
  // A connection becomes idle (now: it goes to the end of the lists) or takes a request.
  void set_idle(SlotRef slot, bool now_idle) {
    std::lock_guard lock(mutex);
    if (slot->evicted) return;
    unlink(*slot);
    if (!now_idle) return;
    idle.push_back(*slot);
    slot->group->idle.push_back(*slot);
  }
  void release(SlotRef slot) {
    closed_since_trim.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(mutex);
    if (!slot->evicted) count_out(*slot);
    slots.erase(slot);
  }

 private:
  void unlink(Slot& slot) {
    if (slot.idle_in_all.is_linked()) idle.erase(idle.iterator_to(slot));
    if (slot.idle_in_address.is_linked()) slot.group->idle.erase(slot.group->idle.iterator_to(slot));
  }
  void count_out(Slot& slot) {
    unlink(slot);
    if (--slot.group->open == 0) per_address.erase(slot.address);
    slot.group = nullptr;
    --open;
  }
};

// The open connections, so that stopping can close them.
class Registry {
 public:
  void add(const std::shared_ptr<Session>& s) {
    std::lock_guard lock(mutex_);
    sessions_[s.get()] = s;
  }
  void remove(Session* s) {
    std::lock_guard lock(mutex_);
    sessions_.erase(s);
  }
  std::vector<std::shared_ptr<Session>> snapshot() {
    std::vector<std::shared_ptr<Session>> open;
    std::lock_guard lock(mutex_);
    for (auto& [ptr, weak] : sessions_) {
      if (auto s = weak.lock()) open.push_back(std::move(s));
    }
    return open;
  }

 private:
  std::mutex mutex_;
  std::map<Session*, std::weak_ptr<Session>> sessions_;
};

}  // namespace

class Front::Impl {
 public:
  // One I/O context a thread, each connection on one of them: a context shared by several
  // threads hands every completion across threads and loses more to that than it gains.
  explicit Impl(std::size_t threads) {
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
      contexts_.push_back(std::make_unique<net::io_context>(1));
    }
  }

  int listen(Listener listener);
  void start();
  void stop();
  std::size_t open_connections(int port) const {
    std::size_t n = 0;
    for (const auto& l : listeners_) {
      if (port == 0 || l->port == port) n += l->open.load();
    }
    return n;
  }


 private:
  void accept(ListenerState& l);
  void on_accept(ListenerState& l, const beast::error_code& ec, tcp::socket socket);

  net::io_context& next_context() {
    return *contexts_[next_.fetch_add(1, std::memory_order_relaxed) % contexts_.size()];
  }

  std::vector<std::unique_ptr<net::io_context>> contexts_;
  std::atomic<std::size_t> next_{0};
  std::vector<net::executor_work_guard<net::io_context::executor_type>> work_;
  std::vector<std::unique_ptr<ListenerState>> listeners_;
  std::vector<std::thread> pool_;
  std::atomic<bool> stopping_{false};
  Registry sessions_;
  std::thread trimmer_;
  std::mutex trim_mutex_;
  std::condition_variable trim_cv_;
};

namespace {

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
    } catch (const std::exception& e) {
      request_failures().report(spdlog::level::err, listener_.config.name + ": " + failure_cause(e.what()),
                                fmt::format("{}: {} {}: {}", listener_.config.name, request.method,
                                            request.target.substr(0, request.target.find('?')).substr(0, 128), e.what()));
      response = refusal_response(Refusal{500, "Request failed."});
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
    const std::string path = request.target.substr(0, request.target.find('?')).substr(0, 128);
    try {
      listener_.config.async_handler(std::move(request), reply);
    } catch (const std::exception& e) {
      request_failures().report(spdlog::level::err, listener_.config.name + ": " + failure_cause(e.what()),
                                fmt::format("{}: {} {}: {}", listener_.config.name, method, path, e.what()));
      reply(refusal_response(Refusal{500, "Request failed."}));
    }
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

int Front::Impl::listen(Listener listener) {
  auto state = std::make_unique<ListenerState>(*contexts_.front(), std::move(listener));
  auto& l = *state;
  beast::error_code ec;
  const auto address = net::ip::make_address(l.config.address, ec);
  if (ec) throw std::runtime_error(fmt::format("{}: not an address: {}", l.config.name, l.config.address));
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(l.config.port));
  const auto where = fmt::format("{}:{}", l.config.address, l.config.port);
  l.acceptor.open(endpoint.protocol(), ec);
  // Address reuse lets a restarted server bind while old connections linger in TIME_WAIT; it
  // does not let a second server take a port in use (that would need SO_REUSEPORT).
  if (!ec) l.acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) l.acceptor.bind(endpoint, ec);
  if (!ec) l.acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error(fmt::format("cannot listen on {} for {}: {}", where, l.config.name, ec.message()));
  l.port = l.acceptor.local_endpoint().port();
  listeners_.push_back(std::move(state));
  accept(l);
  return l.port;
}

void Front::Impl::accept(ListenerState& l) {
  l.acceptor.async_accept(next_context(), [this, &l](const beast::error_code& ec, tcp::socket socket) {
    on_accept(l, ec, std::move(socket));
  });
}

void Front::Impl::on_accept(ListenerState& l, const beast::error_code& ec, tcp::socket socket) {
  if (stopping_ || ec == net::error::operation_aborted) return;
  if (ec) {
    request_failures().report(spdlog::level::warn, l.config.name + ": accept: " + ec.message(),
                              fmt::format("{}: accepting a connection failed: {}", l.config.name, ec.message()));
    l.retry.expires_after(std::chrono::milliseconds(50));
    l.retry.async_wait([this, &l](const beast::error_code& e) {
      if (!e && !stopping_) accept(l);
    });
    return;
  }
  std::string address = peer_address(socket);
  std::shared_ptr<Session> evicted;
  const auto admitted = l.admit(address, evicted);
  if (evicted) {
    evicted->close();
    if (l.config.events.evicted_connection) l.config.events.evicted_connection();
  }
  if (const bool* over = std::get_if<bool>(&admitted)) {
    spdlog::debug("{}: refused a connection from {}: too many {}", l.config.name, address,
                  *over ? "from that address" : "in all");
    if (l.config.events.refused_connection) l.config.events.refused_connection(*over);
    beast::error_code ignored;
    socket.close(ignored);
  } else {
    const auto slot = std::get<ListenerState::SlotRef>(admitted);
    beast::error_code ignored;
    // Without it an answer waits for the peer's delayed ACK of the previous one.
    socket.set_option(tcp::no_delay(true), ignored);
    std::shared_ptr<Session> session;
    if (l.config.tls) {
      session = std::make_shared<Connection<true>>(std::move(socket), l, std::move(address), sessions_, slot);
    } else {
      session = std::make_shared<Connection<false>>(std::move(socket), l, std::move(address), sessions_, slot);
    }
    l.attach(slot, session);
    sessions_.add(session);
    session->start();
  }
  accept(l);
}

void Front::Impl::start() {
  if (!pool_.empty()) return;
  for (auto& c : contexts_) {
    work_.push_back(net::make_work_guard(*c));
    pool_.emplace_back([&context = *c] { context.run(); });
  }
  keep_allocator_lean();
  // The allocator keeps what closed connections freed for reuse and rarely returns it to the
  // system; after a flood of connections that is hundreds of MB held for nothing. Given back
  // every few seconds once connections have closed, off the I/O threads.
  trimmer_ = std::thread([this] {
    std::unique_lock lock(trim_mutex_);
    for (int round = 1; !trim_cv_.wait_for(lock, std::chrono::seconds(3), [this] { return stopping_.load(); }); ++round) {
      // Large requests and answers free memory on open connections too: a round in a few
      // trims whatever happened.
      if (closed_since_trim.exchange(0, std::memory_order_relaxed) > 0 || round % 4 == 0) ::malloc_trim(0);
    }
  });
}

void Front::Impl::stop() {
  if (stopping_.exchange(true)) return;
  {
    std::lock_guard lock(trim_mutex_);
    trim_cv_.notify_all();
  }
  if (trimmer_.joinable()) trimmer_.join();
  for (auto& l : listeners_) {
    net::post(l->strand, [&l = *l] {
      beast::error_code ec;
      l.acceptor.close(ec);
      l.retry.cancel();
    });
  }
  // Every operation of a connection ends once its socket is closed; a handler answering a
  // request finishes it first. A connection accepted meanwhile is caught by the next round.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!pool_.empty()) {
    auto open = sessions_.snapshot();
    if (open.empty()) break;
    for (auto& s : open) s->close();
    open.clear();
    if (std::chrono::steady_clock::now() > deadline) {
      for (auto& c : contexts_) c->stop();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  work_.clear();
  for (auto& t : pool_) t.join();
  pool_.clear();
  // What is left (closing acceptors never started, closes queued after a forced stop) runs
  // here, so that no connection outlives its listener.
  for (auto& c : contexts_) {
    c->restart();
    c->run();
  }
}

Front::Front(std::size_t io_threads) : impl_(std::make_unique<Impl>(io_threads)) {}
Front::~Front() { stop(); }
int Front::listen(Listener listener) { return impl_->listen(std::move(listener)); }
void Front::start() { impl_->start(); }
void Front::stop() { impl_->stop(); }
std::size_t Front::open_connections(int port) const { return impl_->open_connections(port); }

}  // namespace server
