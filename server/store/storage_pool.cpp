/*
 * Admits work under one mutex into a first-in, first-out queue that a fixed set of threads drains.
 * An address's count goes up on admission and down once its work has run or been found stale, just
 * before the answer is delivered. Work, deliveries and drops run with the mutex free, so they may
 * submit more.
 */
#include "server/store/storage_pool.h"

#include <algorithm>

namespace server {

StoragePool::StoragePool(StoragePoolLimits limits) : limits_(limits) {
  for (std::size_t i = 0; i < std::max<std::size_t>(limits_.threads, 1); ++i) threads_.emplace_back([this] { run(); });
}

StoragePool::~StoragePool() { stop(); }

StoragePool::Admission StoragePool::submit(const std::string& address, std::function<void()> work,
                                           std::function<void()> dropped) {
  return submit_answering(
      address,
      [work = std::move(work)] {
        work();
        return Deliver{};
      },
      std::move(dropped));
}

StoragePool::Admission StoragePool::submit_answering(const std::string& address, std::function<Deliver()> work,
                                                     std::function<void()> dropped) {
  std::lock_guard lock(mutex_);
  if (stopping_) return Admission::stopped;
  auto& mine = per_address_[address];
  if (limits_.per_address > 0 && mine >= limits_.per_address) {
    if (mine == 0) per_address_.erase(address);
    return Admission::address_busy;
  }
  if (queue_.size() >= limits_.queue) {
    // The lookup above creates a zero entry for a new address; left there, refused addresses would
    // pile up in the map.
    if (mine == 0) per_address_.erase(address);
    return Admission::queue_full;
  }
  ++mine;
  queue_.push_back(Item{address, std::move(work), std::move(dropped), now()});
  cv_.notify_one();
  return Admission::accepted;
}

std::chrono::steady_clock::time_point StoragePool::now() const {
  return limits_.clock ? limits_.clock() : std::chrono::steady_clock::now();
}

void StoragePool::done(const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto it = per_address_.find(address);
  if (it != per_address_.end() && --it->second == 0) per_address_.erase(it);
}

void StoragePool::run() {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Tested before the queue is touched, so items still waiting are left for stop() to drop.
      if (stopping_) return;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    // Work answers its own failures; one that escapes must not take the thread with it.
    const bool stale = limits_.max_wait.count() > 0 && now() - item.queued > limits_.max_wait;
    // A stale item's dropped takes the place of the answer, so it too runs after the share is
    // given back.
    Deliver deliver = stale ? std::move(item.dropped) : Deliver{};
    try {
      if (!stale) deliver = item.work();
    } catch (...) {
    }
    done(item.address);
    try {
      if (deliver) deliver();
    } catch (...) {
    }
  }
}

void StoragePool::stop() {
  std::deque<Item> left;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    left.swap(queue_);
    cv_.notify_all();
  }
  // Joined with the mutex free, because a worker finishing its item needs it in done(). A pool
  // thread must not call stop(): it would join itself.
  for (auto& t : threads_) t.join();
  threads_.clear();
  for (auto& item : left) {
    if (item.dropped) item.dropped();
  }
  std::lock_guard lock(mutex_);
  // Items dropped above never reach done(), so their counts go here.
  per_address_.clear();
}

std::size_t StoragePool::waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace server
