/*
 * Keeps a mutex-guarded list of callbacks: post_to_main() appends, and run_posted() takes the
 * whole list and runs it in posting order.
 */
#include "engine/platform/main_thread.h"

#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/log.h"

namespace engine::platform {
namespace {

struct Queue {
  std::mutex mutex;
  std::vector<std::function<void()>> items;
};

Queue& queue() {
  static Queue q;
  return q;
}

}  // namespace

void post_to_main(std::function<void()> callback) {
  if (!callback) return;
  std::lock_guard lock(queue().mutex);
  queue().items.push_back(std::move(callback));
}

void run_posted() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(queue().mutex);
    // The swap lets the callbacks run without the lock, so one may post again without a deadlock;
    // its entry lands in the fresh list.
    batch.swap(queue().items);
  }
  for (auto& callback : batch) {
    try {
      callback();
    } catch (const std::exception& e) {
      log::error("platform: a queued callback failed: {}", e.what());
    }
  }
}

std::size_t posted_count() {
  std::lock_guard lock(queue().mutex);
  return queue().items.size();
}

void clear_posted() {
  std::lock_guard lock(queue().mutex);
  queue().items.clear();
}

}  // namespace engine::platform
