// The storage threads: work runs off the caller's thread, and what does not fit (too much from
// one address, a full queue) is refused at once rather than waiting.

#include "server/store/storage_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace server {
namespace {

// A pool whose threads are all held until release().
struct HeldPool {
  explicit HeldPool(StoragePoolLimits limits) : pool(limits) {}
  StoragePool::Admission hold(const std::string& address) {
    return pool.submit(address, [this] {
      ++running;
      gate.wait();
    });
  }
  void release() { open.set_value(); }

  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  std::atomic<int> running{0};
  StoragePool pool;  // last: stopped before the gate goes
};

TEST(StoragePool, RunsWorkOnItsOwnThreads) {
  StoragePool pool({.threads = 2, .queue = 8, .per_address = 8, .max_wait = std::chrono::milliseconds(0)});
  std::promise<std::thread::id> ran;
  ASSERT_EQ(pool.submit("a", [&] { ran.set_value(std::this_thread::get_id()); }), StoragePool::Admission::accepted);
  EXPECT_NE(ran.get_future().get(), std::this_thread::get_id());
}

TEST(StoragePool, RefusesWhatDoesNotFit) {
  struct Case {
    const char* name;
    StoragePoolLimits limits;
    std::vector<std::string> held;  // addresses of work that holds the pool
    std::string next;
    StoragePool::Admission expected;
  };
  const Case cases[] = {
      {"an address over its share", {1, 8, 2}, {"a", "a"}, "a", StoragePool::Admission::address_busy},
      {"another address beside it", {1, 8, 2}, {"a", "a"}, "b", StoragePool::Admission::accepted},
      // One runs, one waits: the queue of one is full.
      {"a full queue", {1, 1, 8}, {"a", "b"}, "c", StoragePool::Admission::queue_full},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeldPool p(c.limits);
    ASSERT_EQ(p.hold(c.held[0]), StoragePool::Admission::accepted);
    while (p.running.load() == 0) std::this_thread::yield();  // the first one runs, the queue is empty
    for (std::size_t i = 1; i < c.held.size(); ++i) ASSERT_EQ(p.hold(c.held[i]), StoragePool::Admission::accepted);
    EXPECT_EQ(p.pool.submit(c.next, [] {}), c.expected);
    p.release();
  }
}

TEST(StoragePool, AnAddressGetsItsShareBackWhenItsWorkEnds) {
  StoragePool pool({.threads = 1, .queue = 8, .per_address = 1});
  for (int i = 0; i < 3; ++i) {
    std::promise<void> done;
    // The share comes back just after the previous work returns.
    StoragePool::Admission a;
    while ((a = pool.submit("a", [&] { done.set_value(); })) == StoragePool::Admission::address_busy) std::this_thread::yield();
    ASSERT_EQ(a, StoragePool::Admission::accepted) << i;
    done.get_future().wait();
  }
}

// An answer is delivered once the share is back: a client that asks again the moment it has
// its answer is never refused for the request just answered.
TEST(StoragePool, AnAnswerIsDeliveredWithTheAddressShareAlreadyBack) {
  StoragePool pool({.threads = 1, .queue = 8, .per_address = 1});
  std::promise<StoragePool::Admission> again;
  ASSERT_EQ(pool.submit_answering("a",
                                  [&] {
                                    return StoragePool::Deliver([&] { again.set_value(pool.submit("a", [] {})); });
                                  }),
            StoragePool::Admission::accepted);
  EXPECT_EQ(again.get_future().get(), StoragePool::Admission::accepted);
}

TEST(StoragePool, WorkThatWaitedTooLongIsDroppedUnrun) {
  struct Case {
    int waited_ms;
    bool runs;
  };
  for (const Case c : {Case{4, true}, Case{6, false}}) {
    SCOPED_TRACE(c.waited_ms);
    // A clock of the test's own: a busy machine must not make the held work itself stale.
    std::atomic<std::chrono::steady_clock::rep> ticks{0};
    const auto clock = [&] { return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks.load())); };
    HeldPool p({.threads = 1, .queue = 8, .per_address = 8, .max_wait = std::chrono::milliseconds(5), .clock = clock});
    ASSERT_EQ(p.hold("a"), StoragePool::Admission::accepted);
    while (p.running.load() == 0) std::this_thread::yield();
    std::promise<bool> ran;
    ASSERT_EQ(p.pool.submit("b", [&] { ran.set_value(true); }, [&] { ran.set_value(false); }),
              StoragePool::Admission::accepted);
    ticks += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::milliseconds(c.waited_ms)).count();
    p.release();
    EXPECT_EQ(ran.get_future().get(), c.runs);
  }
}

TEST(StoragePool, StoppingAnswersWhatWaitsAndRefusesMore) {
  HeldPool p({.threads = 1, .queue = 8, .per_address = 8});
  ASSERT_EQ(p.hold("a"), StoragePool::Admission::accepted);
  while (p.running.load() == 0) std::this_thread::yield();
  std::atomic<int> ran{0}, dropped{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(p.pool.submit("b", [&] { ++ran; }, [&] { ++dropped; }), StoragePool::Admission::accepted);
  }
  std::thread stopper([&] { p.pool.stop(); });
  // stop() waits for the running work, which the gate holds: refused meanwhile.
  while (p.pool.submit("c", [] {}) != StoragePool::Admission::stopped) std::this_thread::yield();
  p.release();
  stopper.join();
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(dropped.load(), 3);
}

}  // namespace
}  // namespace server
