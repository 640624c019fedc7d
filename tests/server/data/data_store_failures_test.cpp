// The data store when things go wrong: stopping with a write under way, a follower that never
// hears of a commit, and lock conflicts that do not clear.

#include "server/base/api_error.h"
#include "server/data/data_store.h"
#include "server/store/sqlite_storage.h"
#include "tests/server/support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace server {
namespace {

using namespace std::chrono_literals;

// SQLite storage with faults on demand: the first write transaction can be held at its start,
// inserts can lose lock conflicts, and it can pose as storage shared with other processes
// whose follower never reports a commit.
class FaultyStorage : public Storage {
 public:
  struct Faults {
    bool hold_first_write = false;
    bool shared = false;  // publish() numbers transactions, follow_changes() follows nothing
  };

  FaultyStorage(const std::filesystem::path& file, Faults faults)
      : inner_(std::make_shared<SqliteStorage>(file, SqliteOptions{.indexes = default_sqlite_indexes()})),
        faults_(faults) {}

  // Lets the held write go on.
  void release() {
    {
      // The flag changes under the mutex, so a writer cannot find released_ false and then miss
      // the notification before it sleeps.
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
  }
  // Waits until a write is held; false after the deadline.
  bool wait_until_held() {
    // Returns at once if a write is already held. held_ stays true after release(), so the answer
    // is whether a write has ever been held, not whether one is held now.
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 30s, [this] { return held_; });
  }

  // Each insert subtracts one and tests the value from before, so with 2 set the inserts see 2, 1
  // and 0: two throw and the third goes through. Later inserts drive it below zero, which throws
  // nothing either, so a test sets it afresh for each part.
  std::atomic<int> conflicts_left{0};  // the next inserts that lose a lock conflict
  std::atomic<int> inserts_tried{0};

  // The hold comes before the inner begin_write(), so no SQLite transaction is open while the
  // caller waits. held_ is never cleared: only the first caller waits, and others pass even while
  // it is still held.
  std::unique_ptr<WriteTransaction> begin_write() override {
    if (faults_.hold_first_write) {
      std::unique_lock lock(mutex_);
      if (!held_) {
        held_ = true;
        cv_.notify_all();
        // Sleeping gives up mutex_, which wait_until_held() and release() need. Both directions
        // share one condition variable, so each waiter tests its own flag.
        cv_.wait(lock, [this] { return released_; });
      }
    }
    return std::make_unique<Transaction>(*this, inner_->begin_write());
  }
  std::optional<StoredObject> get(const std::string& class_name, const std::string& object_id) override {
    return inner_->get(class_name, object_id);
  }
  using Storage::find;
  void find(const Query& query, const ObjectVisitor& visit) override { inner_->find(query, visit); }
  std::int64_t count(const Query& query) override { return inner_->count(query); }
  std::map<std::string, std::int64_t> class_counts() override { return inner_->class_counts(); }
  void scan_sort_keys(const std::string& class_name, const std::vector<std::string>& members, std::size_t parts,
                      const std::function<void(std::size_t, std::span<const SortKey>)>& visit) override {
    inner_->scan_sort_keys(class_name, members, parts, visit);
  }
  // In shared mode the handler first gets the inner storage to reset itself from; the bare
  // ChangeFollower returned after that passes nothing on, so later commits go unreported.
  std::unique_ptr<ChangeFollower> follow_changes(ChangeHandler handler) override {
    if (!faults_.shared) return nullptr;
    handler.reset(*inner_);
    return std::make_unique<ChangeFollower>();  // hears of nothing after the snapshot
  }

 private:
  class Transaction : public WriteTransaction {
   public:
    Transaction(FaultyStorage& storage, std::unique_ptr<WriteTransaction> inner)
        : storage_(storage), inner_(std::move(inner)) {}
    bool insert(const StoredObject& object) override {
      // Counted before the throw, so tries that lose a conflict are included. The throw comes
      // before the inner insert, so a losing try puts no object into the transaction.
      ++storage_.inserts_tried;
      if (storage_.conflicts_left.fetch_sub(1) > 0) throw WriteConflict("lost a lock to another process");
      return inner_->insert(object);
    }
    std::optional<StoredObject> get(const std::string& class_name, const std::string& object_id) override {
      return inner_->get(class_name, object_id);
    }
    void replace(const StoredObject& object) override { inner_->replace(object); }
    bool remove(const std::string& class_name, const std::string& object_id) override {
      return inner_->remove(class_name, object_id);
    }
    std::vector<StoredObject> find(const Query& query) override { return inner_->find(query); }
    void savepoint() override { inner_->savepoint(); }
    void release_savepoint() override { inner_->release_savepoint(); }
    void rollback_to_savepoint() override { inner_->rollback_to_savepoint(); }
    // The inner number is dropped. In shared mode the calls yield 1, 2, 3 and so on; otherwise the
    // result is 0. The number is taken before commit(), so a transaction that then fails leaves a
    // gap.
    std::int64_t publish(std::span<const Change> changes) override {
      inner_->publish(changes);
      return storage_.faults_.shared ? ++storage_.transactions_ : 0;
    }
    void commit() override { inner_->commit(); }

   private:
    // Not owned: the storage has to outlive its transactions, which reach back into its counters
    // and faults.
    FaultyStorage& storage_;
    std::unique_ptr<WriteTransaction> inner_;
  };

  std::shared_ptr<SqliteStorage> inner_;
  Faults faults_;
  std::atomic<std::int64_t> transactions_{0};
  // Guards held_ and released_, which each go from false to true once and stay there.
  std::mutex mutex_;
  std::condition_variable cv_;
  bool held_ = false;
  bool released_ = false;
};

const nlohmann::json kMembers = {{"name", "Ann"}, {"totalScore", 10}};

std::int64_t stored_count(Storage& storage) {
  Query q;
  q.class_name = "bongaro_user";
  return storage.count(q);
}

TEST(DataStoreStopping, FinishesTheWriteUnderWayAndRefusesLaterOnesWithE503001) {
  testing::TempDir dir;
  auto storage = std::make_shared<FaultyStorage>(dir.path() / "db.sqlite3", FaultyStorage::Faults{.hold_first_write = true});
  DataStore store(storage);

  // Needs its own thread, because create() blocks inside begin_write() until release().
  auto under_way = std::async(std::launch::async, [&] { return store.create("bongaro_user", kMembers); });
  ASSERT_TRUE(storage->wait_until_held());
  auto stopped = std::async(std::launch::async, [&] { store.stop(); });
  storage->release();  // before or after stop() has begun: the write is answered either way
  ASSERT_EQ(under_way.wait_for(30s), std::future_status::ready);
  // get() rethrows what create() threw, so a held write that was refused because of the stop would
  // fail the test here.
  const auto created = under_way.get();
  ASSERT_EQ(stopped.wait_for(30s), std::future_status::ready);
  stopped.get();
  EXPECT_TRUE(store.get_json("bongaro_user", created.object_id)) << "durable, and reads go on";

  try {
    store.create("bongaro_user", kMembers);
    FAIL() << "a write after stop() was taken";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code(), "E503001");
    EXPECT_EQ(e.status(), 503);
  }
  EXPECT_EQ(stored_count(*storage), 1);
  store.stop();  // again, as the destructor will: nothing to do
}

TEST(DataStoreFollowing, AnswersADurableWriteWhenTheFollowerNeverHearsOfIt) {
  testing::TempDir dir;
  auto storage = std::make_shared<FaultyStorage>(dir.path() / "db.sqlite3", FaultyStorage::Faults{.shared = true});
  DataStoreOptions options;
  // The follower never reports transaction 1, so create() has to give up waiting after this time
  // and answer.
  options.follow_wait = 20ms;
  DataStore store(storage, std::move(options));

  auto write = std::async(std::launch::async, [&] { return store.create("bongaro_user", kMembers); });
  ASSERT_EQ(write.wait_for(30s), std::future_status::ready) << "waits for the follower without end";
  const auto created = write.get();
  EXPECT_TRUE(store.get_json("bongaro_user", created.object_id)) << "committed";
  EXPECT_EQ(store.class_counts().count("bongaro_user"), 0u) << "the counts lag until the follower hears of it";
}

TEST(DataStoreConflicts, AWriteIsRetriedAFewTimesThenFailsAndTheStoreGoesOn) {
  testing::TempDir dir;
  auto storage = std::make_shared<FaultyStorage>(dir.path() / "db.sqlite3", FaultyStorage::Faults{});
  DataStoreOptions options;
  // Retries come on top of the first try, so a write gets at most three tries.
  options.conflict_retries = 2;
  DataStore store(storage, std::move(options));

  storage->conflicts_left = 2;
  EXPECT_NO_THROW(store.create("bongaro_user", kMembers)) << "the third try goes through";
  EXPECT_EQ(storage->inserts_tried, 3);
  EXPECT_EQ(stored_count(*storage), 1);

  storage->inserts_tried = 0;
  // One conflict more than the tries can absorb: the inserts see 3, 2 and 1, and all of them
  // throw.
  storage->conflicts_left = 3;
  EXPECT_THROW(store.create("bongaro_user", kMembers), WriteConflict);
  EXPECT_EQ(storage->inserts_tried, 3) << "the first try and two more";
  EXPECT_EQ(stored_count(*storage), 1) << "nothing of the failed write";

  // The three failed tries have already counted down to 0. The create below shows that the store
  // takes writes again after giving up on one.
  storage->conflicts_left = 0;
  EXPECT_NO_THROW(store.create("bongaro_user", kMembers));
  EXPECT_EQ(stored_count(*storage), 2);
  EXPECT_EQ(store.class_counts().at("bongaro_user"), 2);
}

}  // namespace
}  // namespace server
