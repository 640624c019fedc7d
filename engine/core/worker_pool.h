#pragma once
// A few threads that run one batch of tasks at a time for an engine internal that splits its work
// (the world's draw list). The caller takes part: task 0 runs on the calling thread, the rest on
// the workers, and run() returns once every task has. Game code never sees these threads.
// Starting a batch allocates nothing, so a steady frame that uses the pool stays allocation-free.
#include <atomic>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <vector>

namespace engine {

class WorkerPool {
 public:
  // `threads` counts the caller too: a pool of 1 runs everything on the caller. Throws
  // std::system_error when a thread cannot be started (none is left running then).
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int threads() const { return threads_; }

  // Calls task(i) once for every i in [0, count), thread t (the caller is 0) taking t, t + threads(),
  // and so on, so that a task index keeps to one thread from batch to batch (and its data to that
  // thread's cache); returns when all are done. What the caller wrote before is visible to the
  // tasks, and what the tasks wrote is visible to the caller afterwards.
  template <class Task>
  void run(int count, Task&& task) {
    run_erased(count, [](void* t, int i) { (*static_cast<std::remove_reference_t<Task>*>(t))(i); }, &task);
  }

  // One thread per core beside the caller's, at most `cap` in all, at least 1.
  static int default_threads(int cap);

 private:
  void run_erased(int count, void (*call)(void*, int), void* task);
  void stop();
  void work(int thread);
  void take_tasks(int thread);

  const int threads_;
  std::vector<std::thread> workers_;
  std::atomic<std::uint32_t> generation_{0};  // bumped to start a batch
  std::atomic<int> pending_{0};               // workers not yet done with the batch
  std::atomic<bool> stopping_{false};
  // The batch; written before generation_ is bumped, read by the workers after.
  void (*call_)(void*, int) = nullptr;
  void* task_ = nullptr;
  int count_ = 0;
};

}  // namespace engine
