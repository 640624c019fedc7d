#pragma once
// The data store: objects of schemaless classes, their queries and the in-memory rank counts.
//
// Writes go through writer threads, each committing whatever writes are waiting when it is
// free as one durable transaction (group commit): every write is on disk before it is
// answered, and under load many writes share one disk flush. There are as many writers as
// the storage runs transactions side by side: one on SQLite, several on PostgreSQL. Without
// other processes, the rank index is updated by the writer after each commit and before any
// of its writes is answered. Reads run on the caller's thread.
//
// On storage that other processes write to as well, the rank index follows every process's
// commits in commit order, this one's included, and a write is answered once the index holds
// it (by a thread of its own, while the writer goes on with the next batch); the other
// processes count it as soon as their followers hear of the commit.

#include "server/index/answer_cache.h"
#include "server/index/rank_index.h"
#include "server/store/storage.h"
#include "server/base/timestamp.h"

#include <nlohmann/json.hpp>

#include <chrono>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace server {

struct DataStoreOptions {
  std::vector<RankPair> rank_pairs = default_rank_pairs();
  std::size_t max_batch = 256;                       // writes committed together at most
  std::function<Clock::time_point()> clock;          // empty: the system clock
  // The most one query answer may hold: a thousand objects of 16 KiB. Larger (objects of an
  // open class) is refused: the client asks for fewer.
  std::size_t max_answer_bytes = std::size_t{16} << 20;
  // Told of each durable commit: how long it took and how many writes it carried.
  std::function<void(std::chrono::nanoseconds, std::size_t)> on_commit{};
  // How long a write waits for the rank index to hold it on shared storage (it is durable
  // already; only the counts would lag).
  std::chrono::milliseconds follow_wait{5000};
  // How often a write that lost a lock conflict with another process is run again.
  int conflict_retries = 8;
  // The ranking lists and newest objects answered from memory; off: every read goes to storage.
  bool cache_answers = true;
  AnswerCacheOptions answer_cache{};
};

class DataStore {
 public:
  struct Created {
    std::string object_id;
    std::string create_date;
  };

  // Builds the rank index from storage before returning.
  explicit DataStore(std::shared_ptr<Storage> storage, DataStoreOptions options = {});
  ~DataStore();  // stop()

  // Finishes the writes already queued and answers every later one E503001 ("shutting down").
  void stop();

  DataStore(const DataStore&) = delete;
  DataStore& operator=(const DataStore&) = delete;

  // Checks a write may make: called inside the write's transaction with the object as stored,
  // so that nothing changes between the check and the write. Throws ApiError to refuse.
  using UpdateCheck = std::function<void(const nlohmann::json& stored_members)>;

  // The bodies must have passed check_members_body(). Throw ApiError.
  Created create(const std::string& class_name, const nlohmann::json& members);
  std::string update(const std::string& class_name, const std::string& object_id, const nlohmann::json& changes,
                     const UpdateCheck& check = {});
  // Creates an object with the given id; false when the class holds one already.
  bool create_with_id(const std::string& class_name, const std::string& object_id, const nlohmann::json& members);

  // Deletes objects of a class outside the rank pairs and the answer cache (sessions), in one
  // transaction. Returns how many there were.
  std::int64_t remove(const std::string& class_name, const std::vector<std::string>& object_ids);

  // Sets member = value on every object of the class whose match_member equals match_value,
  // in one transaction. Returns how many objects it changed.
  std::int64_t set_member_where(const std::string& class_name, const std::string& match_member,
                                const nlohmann::json& match_value, const std::string& member,
                                const nlohmann::json& value);

  // The answer texts of a GET: one object, or {"results":[...]} with "count" when asked.
  std::optional<std::string> get_json(const std::string& class_name, const std::string& object_id);
  std::string query_json(Query query);
  // The same answer when memory gives it whole (the rank index and the answer cache as they
  // are now); empty when it would take storage, which it never touches.
  std::optional<std::string> query_json_from_memory(const Query& query);

  std::map<std::string, std::int64_t> class_counts() const { return index_.class_counts(); }
  const RankIndex& rank_index() const { return index_; }
  const AnswerCache& answer_cache() const { return cache_; }
  Storage& storage() { return *storage_; }

 private:
  using ObjectKey = std::pair<std::string, std::string>;  // class and object id
  struct Job {
    std::function<void(WriteTransaction&, std::vector<Change>&)> run;
    std::optional<ObjectKey> reads;  // the object it reads first, read with the batch's others
    std::promise<void> done;
  };

  // A transaction of a batch whose commit the rank index is to hear of before the batch is answered.
  struct Followed {
    std::int64_t transaction;
    std::uint64_t resets_before;
    bool committed;
  };
  struct Answers {
    std::vector<std::unique_ptr<Job>> batch;
    std::vector<std::exception_ptr> failures;
    std::vector<Followed> followed;
  };

  void write(std::function<void(WriteTransaction&, std::vector<Change>&)> run, std::optional<ObjectKey> reads = {});
  void writer_loop();
  // Each write's failure, if any, and its changes.
  struct BatchResults {
    std::vector<std::exception_ptr> failures;
    std::vector<std::vector<Change>> changes;
  };
  // One transaction of a batch: the writes left for the next, its id when it announced, and
  // what failed it as a whole.
  struct Round {
    std::vector<std::size_t> deferred;
    std::int64_t transaction = 0;
    std::uint64_t resets_before = 0;
    std::exception_ptr failure;
  };

  void run_batch(std::vector<std::unique_ptr<Job>>& batch);
  Round run_round(std::vector<std::unique_ptr<Job>>& batch, const std::vector<std::size_t>& pending, int round,
                  BatchResults& results);
  std::unique_ptr<WriteTransaction> begin_with_reads(std::vector<std::unique_ptr<Job>>& batch,
                                                     const std::vector<std::size_t>& pending);
  std::vector<std::size_t> run_writes(WriteTransaction& txn, std::vector<std::unique_ptr<Job>>& batch,
                                      const std::vector<std::size_t>& pending, int round, BatchResults& results);
  void apply_changes(const std::vector<std::size_t>& pending, const std::vector<std::vector<Change>>& changes);
  static void answer(std::vector<std::unique_ptr<Job>>& batch, const std::vector<std::exception_ptr>& failures);
  void answer_loop();
  std::uint64_t await_followed(std::int64_t transaction);
  void wait_followed(std::int64_t transaction, std::uint64_t resets_before, bool committed);
  std::string now() const;

  std::shared_ptr<Storage> storage_;
  DataStoreOptions options_;
  RankIndex index_;
  AnswerCache cache_;

  std::mutex stop_mutex_;  // one stop() at a time
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<std::unique_ptr<Job>> queue_;
  bool stopping_ = false;
  // One on storage that this process alone writes; on shared storage, as many as it runs side
  // by side, since its follower puts the commits in order for the rank index.
  std::vector<std::thread> writers_;

  // On shared storage: batches committed, answered by their own thread once followed.
  std::mutex answers_mutex_;
  std::condition_variable answers_cv_;
  std::deque<Answers> answers_;
  bool answers_stopping_ = false;
  std::thread answerer_;

  std::mutex followed_mutex_;
  std::condition_variable followed_cv_;
  // On shared storage: this process's transactions whose changes the rank index is to hear of
  // (true once it has), and the number of rebuilds so far.
  std::map<std::int64_t, bool> awaited_;
  std::uint64_t resets_ = 0;
  std::unique_ptr<ChangeFollower> follower_;  // after index_: stopped before it goes
};

}  // namespace server
