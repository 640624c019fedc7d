#include "engine/core/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace engine {
namespace {

// Every task runs exactly once per batch, batch after batch, whatever the counts; what the tasks
// wrote is seen by the caller once run() returns, and the caller's writes by the tasks.
TEST(WorkerPool, RunsEveryTaskOnceAndHandsTheirWorkBack) {
  struct Case {
    int threads;
    int tasks;
  };
  const Case cases[] = {{1, 1}, {1, 5}, {4, 1}, {4, 3}, {4, 4}, {4, 11}, {3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.threads << " threads, " << c.tasks << " tasks");
    WorkerPool pool(c.threads);
    EXPECT_EQ(pool.threads(), c.threads);
    std::vector<int> runs(static_cast<std::size_t>(c.tasks));
    std::vector<long> sums(static_cast<std::size_t>(c.tasks));
    std::vector<long> input(1000);
    for (int batch = 0; batch < 300; ++batch) {
      for (std::size_t i = 0; i < input.size(); ++i) input[i] = batch + static_cast<long>(i);
      pool.run(c.tasks, [&](int t) {
        ++runs[static_cast<std::size_t>(t)];
        long s = 0;
        for (long v : input) s += v;
        sums[static_cast<std::size_t>(t)] = s + t;
      });
      const long want = 1000L * batch + 999L * 1000 / 2;
      for (int t = 0; t < c.tasks; ++t) ASSERT_EQ(sums[static_cast<std::size_t>(t)], want + t);
    }
    for (int r : runs) EXPECT_EQ(r, 300);
  }
}

// Four tasks that each wait for all four to have started can only finish on four threads at once.
TEST(WorkerPool, TasksOfOneBatchRunSideBySide) {
  WorkerPool pool(4);
  std::atomic<int> started{0};
  std::vector<std::thread::id> ids(4);
  std::atomic<bool> timed_out{false};
  pool.run(4, [&](int t) {
    ids[static_cast<std::size_t>(t)] = std::this_thread::get_id();
    started.fetch_add(1);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (started.load() < 4)
      if (std::chrono::steady_clock::now() > give_up) {
        timed_out = true;
        return;
      }
  });
  EXPECT_FALSE(timed_out);
  EXPECT_EQ(std::set<std::thread::id>(ids.begin(), ids.end()).size(), 4u);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), std::this_thread::get_id()), 1) << "the caller takes part";

  WorkerPool alone(1);
  std::thread::id where;
  alone.run(1, [&](int) { where = std::this_thread::get_id(); });
  EXPECT_EQ(where, std::this_thread::get_id());
}

}  // namespace
}  // namespace engine
