#pragma once
// What the front keeps of a listener and its open connections, shared by the acceptor and the
// connections.

#include "server/http/http_front.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/intrusive/list.hpp>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace server::front_detail {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Connections closed since the memory was last given back.
inline std::atomic<std::uint64_t> closed_since_trim{0};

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

}  // namespace server::front_detail
