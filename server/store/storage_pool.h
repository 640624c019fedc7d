#pragma once
// The threads that run requests which reach the database, apart from the I/O threads: a slow
// query or a hung database then holds these, never the connections or the answers that
// memory gives. Bounded in threads, in waiting work and in work per source address.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace server {

struct StoragePoolLimits {
  std::size_t threads = 8;
  std::size_t queue = 512;        // work waiting for a thread at most
  // Work of one source address, waiting or running, at most (0: no limit): fewer than the
  // threads, so that one address never holds them all.
  std::size_t per_address = 4;
  // Work that waited longer is dropped unrun: its client has likely given up, and while the
  // database hangs the waiting work is answered within this rather than in turn.
  std::chrono::milliseconds max_wait{3000};
  // The time waits are measured on; empty: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> clock = {};
};

class StoragePool {
 public:
  enum class Admission { accepted, queue_full, address_busy, stopped };

  explicit StoragePool(StoragePoolLimits limits);
  ~StoragePool();  // stop()

  StoragePool(const StoragePool&) = delete;
  StoragePool& operator=(const StoragePool&) = delete;

  // What work hands back to send its answer with.
  using Deliver = std::function<void()>;

  // Runs work on a pool thread, or says why not (work is then dropped at once). Work still
  // waiting when the pool stops, or waiting longer than max_wait, is handed to `dropped`
  // instead of being run.
  Admission submit(const std::string& address, std::function<void()> work, std::function<void()> dropped = {});
  // The same for work that answers a client: what it hands back (and `dropped`) runs once the
  // address's share is back, so a client that asks again the moment its answer arrives is not
  // refused for the request just answered.
  Admission submit_answering(const std::string& address, std::function<Deliver()> work,
                             std::function<void()> dropped = {});

  // Refuses new work, drops what waits, finishes what runs and joins the threads.
  void stop();

  std::size_t waiting() const;

 private:
  struct Item {
    std::string address;
    std::function<Deliver()> work;
    std::function<void()> dropped;
    std::chrono::steady_clock::time_point queued;
  };
  void run();
  void done(const std::string& address);
  std::chrono::steady_clock::time_point now() const;

  StoragePoolLimits limits_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Item> queue_;
  std::unordered_map<std::string, std::size_t> per_address_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace server
