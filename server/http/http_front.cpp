#include "server/http/http_front.h"
#include "server/base/repeated_log.h"

#include "server/http/connection.h"
#include "server/http/listener_state.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/error.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <malloc.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace server {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using front_detail::ListenerState;
using front_detail::Registry;
using front_detail::Session;
using front_detail::closed_since_trim;
using front_detail::make_connection;

namespace {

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

// Runs the context until it runs out of work. A completion handler that throws is logged and
// the context goes on: escaping, the exception would end the thread and the process.
void run_io(net::io_context& context) {
  for (;;) {
    try {
      context.run();
      return;
    } catch (const std::exception& e) {
      spdlog::error("front: an I/O handler failed: {}", e.what());
    } catch (...) {
      spdlog::error("front: an I/O handler failed with an exception not derived from std::exception");
    }
  }
}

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
    auto session = make_connection(std::move(socket), l, std::move(address), sessions_, slot);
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
    pool_.emplace_back([&context = *c] { run_io(context); });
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
    run_io(*c);
  }
}

Front::Front(std::size_t io_threads) : impl_(std::make_unique<Impl>(io_threads)) {}
Front::~Front() noexcept {
  try {
    stop();
  } catch (const std::exception& e) {
    spdlog::error("front: stopping failed: {}", e.what());
  } catch (...) {
    spdlog::error("front: stopping failed with an exception not derived from std::exception");
  }
}
int Front::listen(Listener listener) { return impl_->listen(std::move(listener)); }
void Front::start() { impl_->start(); }
void Front::stop() { impl_->stop(); }
std::size_t Front::open_connections(int port) const { return impl_->open_connections(port); }

}  // namespace server
