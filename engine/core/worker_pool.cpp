/*
 * Splits a batch of tasks between the caller and long-lived threads. run_erased() fills the batch
 * fields and bumps generation_ to wake the workers, then does its own share and sleeps until
 * pending_ reaches zero. The fields are plain, since the release bump and the acquire load order
 * them, so batches must not overlap.
 */
#include "engine/core/worker_pool.h"

#include <algorithm>

namespace engine {

WorkerPool::WorkerPool(int threads) : threads_(std::max(threads, 1)) {
  workers_.reserve(static_cast<std::size_t>(threads_ - 1));
  try {
    for (int i = 1; i < threads_; ++i) workers_.emplace_back([this, i] { work(i); });
  } catch (...) {
    stop();  // the threads already started end before the error goes on
    throw;
  }
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::stop() {
  // Workers sleep on generation_, so the flag needs the bump below to be noticed.
  stopping_.store(true, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  for (std::thread& t : workers_) t.join();
}

int WorkerPool::default_threads(int cap) {
  // hardware_concurrency() may return 0 when unknown; the clamp makes that 1.
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, std::max(cap, 1));
}

void WorkerPool::run_erased(int count, void (*call)(void*, int), void* task) {
  if (count <= 1 || workers_.empty()) {
    for (int i = 0; i < count; ++i) call(task, i);
    return;
  }
  call_ = call;
  task_ = task;
  count_ = count;
  // Every worker answers, those left without a task too: none is still reading this batch when
  // the next one is written.
  pending_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  take_tasks(0);
  for (int v = pending_.load(std::memory_order_acquire); v != 0; v = pending_.load(std::memory_order_acquire))
    pending_.wait(v, std::memory_order_acquire);
}

void WorkerPool::take_tasks(int thread) {
  // With 3 threads and 8 tasks, thread 1 takes 1, 4 and 7, and thread 2 takes 2 and 5.
  for (int i = thread; i < count_; i += threads_) call_(task_, i);
}

void WorkerPool::work(int thread) {
  // Matches the initial generation_, so a thread that starts after the first bump does not sleep
  // through that batch.
  std::uint32_t seen = 0;
  while (true) {
    generation_.wait(seen, std::memory_order_acquire);
    seen = generation_.load(std::memory_order_acquire);
    if (stopping_.load(std::memory_order_relaxed)) return;
    take_tasks(thread);
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_one();
  }
}

}  // namespace engine
