/*
 * Turns writes into queued jobs, commits them in batches and answers the waiting callers through
 * futures. A caller blocks in write() while a writer thread takes a batch, runs the jobs in
 * savepoints of one transaction and carries those that lost a lock conflict into a further one.
 * With a change follower, the batch then goes to the answering thread, which waits for the rank
 * index to hear of the commits; without one, the writer updates index and cache itself. Queries
 * run on the calling thread, from the answer cache where it can serve them and from storage
 * otherwise.
 */
#include "server/data/data_store.h"
#include "server/base/repeated_log.h"

#include "server/base/api_error.h"
#include "server/base/random.h"

#include <spdlog/spdlog.h>

namespace server {

namespace {
// Compact JSON with non-ASCII text kept as it is. Invalid UTF-8 becomes the replacement character;
// the library's default would throw here.
std::string dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }
}  // namespace

DataStore::DataStore(std::shared_ptr<Storage> storage, DataStoreOptions options)
    : storage_(std::move(storage)),
      options_(std::move(options)),
      index_(options_.rank_pairs),
      cache_(options_.rank_pairs, options_.answer_cache) {
  ChangeHandler handler;
  handler.reset = [this](Storage& snapshot) {
    index_.rebuild(snapshot);
    cache_.clear();
    {
      std::lock_guard lock(followed_mutex_);
      // Counted after the index is rebuilt and the cache emptied, so a waiter that sees a new
      // number can rely on both.
      ++resets_;
    }
    followed_cv_.notify_all();
  };
  handler.change = [this](const Change& c) {
    index_.apply(c.class_name, c.before ? &*c.before : nullptr, c.after);
    cache_.changed(c);
  };
  handler.caught_up = [this](std::int64_t transaction) {
    {
      std::lock_guard lock(followed_mutex_);
      // Looked up with find(), since operator[] would add an entry for a foreign transaction that
      // no waiter here would erase.
      const auto it = awaited_.find(transaction);
      if (it == awaited_.end()) return;  // another process's
      it->second = true;
    }
    followed_cv_.notify_all();
  };
  follower_ = storage_->follow_changes(std::move(handler));
  // Without a follower nothing calls the handlers above, so the index is built here, before the
  // first writer starts.
  if (!follower_) index_.rebuild(*storage_);
  // Without a follower the writers themselves feed the index after committing. A second writer
  // could then apply its changes out of commit order, so there is just one.
  const std::size_t writers = follower_ ? std::max<std::size_t>(1, storage_->concurrent_writers()) : 1;
  try {
    for (std::size_t i = 0; i < writers; ++i) writers_.emplace_back([this] { writer_loop(); });
  } catch (const std::system_error& e) {
    // Fewer writers than planned still empty the queue; with none, a write would wait forever, so
    // construction fails.
    if (writers_.empty()) throw;
    spdlog::warn("writing with {} of {} threads: {}", writers_.size(), writers, e.what());
  }
  if (follower_) answerer_ = std::thread([this] { answer_loop(); });
}

DataStore::~DataStore() { stop(); }

void DataStore::stop() {
  // A second caller waits here until the first has joined the threads, then finds none joinable
  // and returns.
  std::lock_guard stop_lock(stop_mutex_);
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
  }
  queue_cv_.notify_all();
  for (auto& w : writers_) {
    if (w.joinable()) w.join();
  }
  // The answering thread is told to stop after the writers are joined, because their last batches
  // still arrive in answers_ and their callers wait for them.
  if (answerer_.joinable()) {
    {
      std::lock_guard lock(answers_mutex_);
      answers_stopping_ = true;
    }
    answers_cv_.notify_all();
    answerer_.join();
  }
}

std::string DataStore::now() const {
  return format_timestamp(options_.clock ? options_.clock() : Clock::now());
}

// Queues the job and blocks until it is answered, rethrowing the job's failure on the caller's
// thread. The jobs below capture the caller's locals by reference, which holds only because this
// does not return before the job is finished.
void DataStore::write(std::function<void(WriteTransaction&, std::vector<Change>&)> run, std::optional<ObjectKey> reads) {
  auto job = std::make_unique<Job>();
  job->run = std::move(run);
  job->reads = std::move(reads);
  auto done = job->done.get_future();
  {
    std::lock_guard lock(queue_mutex_);
    // Checked under the same lock as the push, so no job can enter the queue after the writers saw
    // it empty while stopping and left.
    if (stopping_) throw ApiError("E503001", "The server is shutting down.");
    queue_.push_back(std::move(job));
  }
  queue_cv_.notify_one();
  done.get();
}

void DataStore::writer_loop() {
  std::unique_lock lock(queue_mutex_);
  while (true) {
    queue_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to write
    std::vector<std::unique_ptr<Job>> batch;
    // Takes what is waiting without holding out for more: with a limit of 256 and 600 writes
    // queued, one writer takes 256, 256 and then 88.
    while (!queue_.empty() && batch.size() < options_.max_batch) {
      batch.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
    // Unlocked during the transaction, so callers can queue the next batch and other writers can
    // take theirs.
    lock.unlock();
    run_batch(batch);
    lock.lock();
  }
}

std::uint64_t DataStore::await_followed(std::int64_t transaction) {
  std::lock_guard lock(followed_mutex_);
  // The entry must exist before the commit, since the follower ignores transactions it does not
  // find here. The returned count lets the waiter notice a later rebuild.
  awaited_[transaction] = false;
  return resets_;
}

void DataStore::wait_followed(std::int64_t transaction, std::uint64_t resets_before, bool committed) {
  std::unique_lock lock(followed_mutex_);
  // A rebuild after the commit holds it as well.
  if (committed && !followed_cv_.wait_for(lock, options_.follow_wait, [&] {
        return awaited_[transaction] || resets_ != resets_before;
      })) {
    spdlog::warn("the rank index has not heard of a commit yet; answering its durable writes anyway");
  }
  awaited_.erase(transaction);
}

// A write that lost a lock conflict with another process waits for the next transaction:
// this one holds locks of the batch's other writes, which is what the other side waits for.
void DataStore::run_batch(std::vector<std::unique_ptr<Job>>& batch) {
  // Both lists are indexed by a write's place in the batch, which stays the same through the
  // rounds while pending shrinks.
  BatchResults results{std::vector<std::exception_ptr>(batch.size()), std::vector<std::vector<Change>>(batch.size())};
  std::vector<std::size_t> pending(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) pending[i] = i;
  std::vector<Followed> followed;
  for (int round = 0; !pending.empty(); ++round) {
    // If write 1 of three loses a lock conflict, round 0 commits writes 0 and 2, and round 1 runs
    // write 1 alone in a new transaction.
    Round r = run_round(batch, pending, round, results);
    // A round that failed after announcing itself is recorded too, so that its entry in awaited_
    // gets erased.
    if (r.transaction != 0) followed.push_back(Followed{r.transaction, r.resets_before, !r.failure});
    if (r.failure) {
      for (std::size_t i : pending) {
        // A write that had already failed on its own keeps that more exact error. Writes committed
        // in earlier rounds are no longer pending and stay successful.
        if (!results.failures[i]) results.failures[i] = r.failure;
      }
      break;
    }
    // Runs before pending is replaced, as it needs this round's writes, and before any caller is
    // answered, so that callers find their own writes in the index.
    if (!follower_) apply_changes(pending, results.changes);
    pending = std::move(r.deferred);
  }
  if (followed.empty()) {
    answer(batch, results.failures);
    return;
  }
  // The rank index hears of the commits on the follower's thread; waiting for it here would
  // keep the next batch waiting too.
  {
    std::lock_guard lock(answers_mutex_);
    answers_.push_back(Answers{std::move(batch), std::move(results.failures), std::move(followed)});
  }
  answers_cv_.notify_one();
}

// One transaction of the pending writes: what failed on its own is in the results, and what
// failed the whole transaction in the round's failure.
DataStore::Round DataStore::run_round(std::vector<std::unique_ptr<Job>>& batch, const std::vector<std::size_t>& pending,
                                      int round, BatchResults& results) {
  Round r;
  try {
    auto txn = begin_with_reads(batch, pending);
    r.deferred = run_writes(*txn, batch, pending, round, results);
    std::vector<Change> all;
    // Failed and deferred writes have had their changes cleared, so what is published matches what
    // the transaction will commit.
    for (std::size_t i : pending) all.insert(all.end(), results.changes[i].begin(), results.changes[i].end());
    r.transaction = txn->publish(all);
    // Known before the commit, whose announcement may arrive before commit() returns.
    if (r.transaction != 0) r.resets_before = await_followed(r.transaction);
    const auto started = std::chrono::steady_clock::now();
    txn->commit();
    if (options_.on_commit) options_.on_commit(std::chrono::steady_clock::now() - started, pending.size());
  } catch (const std::exception& e) {
    request_failures().report(spdlog::level::err, "write transaction: " + failure_cause(e.what()),
                              fmt::format("write transaction of {} writes failed: {}", pending.size(), e.what()));
    // Handed back rather than thrown, so that run_batch can still answer every caller of the
    // batch.
    r.failure = std::current_exception();
  }
  return r;
}

// A write transaction with the objects the pending writes read first read ahead, together.
std::unique_ptr<WriteTransaction> DataStore::begin_with_reads(std::vector<std::unique_ptr<Job>>& batch,
                                                              const std::vector<std::size_t>& pending) {
  auto txn = storage_->begin_write();
  std::vector<ObjectKey> reads;
  for (std::size_t i : pending) {
    if (batch[i]->reads) reads.push_back(*batch[i]->reads);
  }
  if (reads.empty()) return txn;
  try {
    txn->prefetch(reads);
  } catch (const WriteConflict&) {
    // It lost a lock to another process; the writes then read one by one.
    txn.reset();
    txn = storage_->begin_write();
  }
  return txn;
}

// Each write within a savepoint of its own, undone alone when it fails. The writes that lost
// a lock conflict and may try again in the next round.
std::vector<std::size_t> DataStore::run_writes(WriteTransaction& txn, std::vector<std::unique_ptr<Job>>& batch,
                                               const std::vector<std::size_t>& pending, int round,
                                               BatchResults& results) {
  std::vector<std::size_t> deferred;
  for (std::size_t i : pending) {
    txn.savepoint();
    try {
      batch[i]->run(txn, results.changes[i]);
      txn.release_savepoint();
    } catch (const WriteConflict&) {
      // Emptied because the write may run again and would otherwise list its changes twice, or
      // list ones that were rolled back.
      results.changes[i].clear();
      txn.rollback_to_savepoint();
      // With 8 retries, rounds 0 to 7 defer the write and round 8 records the conflict as its
      // failure, nine attempts in all.
      if (round < options_.conflict_retries) {
        deferred.push_back(i);
      } else {
        results.failures[i] = std::current_exception();
      }
    } catch (...) {
      // Other errors, such as a refused check or a missing object, belong to this write alone: it
      // is not retried, and the rest of the batch goes on.
      results.failures[i] = std::current_exception();
      results.changes[i].clear();
      txn.rollback_to_savepoint();
    }
  }
  return deferred;
}

// Without other processes, the index and the cache hear of a transaction's changes once it
// committed.
void DataStore::apply_changes(const std::vector<std::size_t>& pending, const std::vector<std::vector<Change>>& changes) {
  for (std::size_t i : pending) {
    for (const auto& c : changes[i]) {
      // A null "before" marks a newly created object.
      index_.apply(c.class_name, c.before ? &*c.before : nullptr, c.after);
      cache_.changed(c);
    }
  }
}

void DataStore::answer(std::vector<std::unique_ptr<Job>>& batch, const std::vector<std::exception_ptr>& failures) {
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (failures[i]) {
      // Each promise is settled once, which wakes the caller blocked in write(); from then on the
      // locals captured by its job may be gone.
      batch[i]->done.set_exception(failures[i]);
    } else {
      batch[i]->done.set_value();
    }
  }
}

void DataStore::answer_loop() {
  std::unique_lock lock(answers_mutex_);
  while (true) {
    answers_cv_.wait(lock, [this] { return answers_stopping_ || !answers_.empty(); });
    if (answers_.empty()) return;  // stopping, and every write answered
    Answers a = std::move(answers_.front());
    answers_.pop_front();
    // The wait for the follower can be long, so the lock is released and writers can hand over
    // further batches meanwhile.
    lock.unlock();
    for (const auto& f : a.followed) wait_followed(f.transaction, f.resets_before, f.committed);
    answer(a.batch, a.failures);
    lock.lock();
  }
}

DataStore::Created DataStore::create(const std::string& class_name, const nlohmann::json& members) {
  nlohmann::json stored = members;
  if (!stored.contains("acl")) stored["acl"] = nlohmann::json::object();
  // Serialised on the caller's thread, which keeps this work out of the transaction that other
  // writes share.
  const std::string text = dump(stored);
  Created created;
  write([&](WriteTransaction& txn, std::vector<Change>& changes) {
    const std::string date = now();
    // A clash among 62^16 ids is practically impossible; a few fresh draws settle it anyway.
    for (int attempt = 0;; ++attempt) {
      StoredObject object{class_name, random_object_id(), date, date, text};
      if (txn.insert(object)) {
        created = Created{object.object_id, date};
        break;
      }
      // Attempts count from 0, so nine ids are tried before the write fails.
      if (attempt == 8) throw std::runtime_error("no free object id");
    }
    changes.push_back(Change{class_name, std::nullopt, stored, created.object_id});
  });
  return created;
}

bool DataStore::create_with_id(const std::string& class_name, const std::string& object_id,
                               const nlohmann::json& members) {
  nlohmann::json stored = members;
  if (!stored.contains("acl")) stored["acl"] = nlohmann::json::object();
  const std::string text = dump(stored);
  bool inserted = false;
  write([&](WriteTransaction& txn, std::vector<Change>& changes) {
    const std::string date = now();
    inserted = txn.insert(StoredObject{class_name, object_id, date, date, text});
    // A taken id is no error: the write succeeds, records no change and the caller gets false.
    if (inserted) changes.push_back(Change{class_name, std::nullopt, stored, object_id});
  });
  return inserted;
}

std::int64_t DataStore::remove(const std::string& class_name, const std::vector<std::string>& object_ids) {
  if (object_ids.empty()) return 0;
  std::int64_t removed = 0;
  write([&](WriteTransaction& txn, std::vector<Change>&) {
    // Set back because the job runs again after a lost conflict, and the first run's count was
    // rolled back.
    removed = 0;
    for (const auto& id : object_ids) removed += txn.remove(class_name, id);
  });
  // Removals record no Change, so the index is told here, after the commit, how many objects the
  // class lost.
  if (removed > 0) index_.forget(class_name, removed);
  return removed;
}

std::string DataStore::update(const std::string& class_name, const std::string& object_id,
                              const nlohmann::json& members, const UpdateCheck& check) {
  std::string update_date;
  write([&](WriteTransaction& txn, std::vector<Change>& changes) {
    auto current = txn.get(class_name, object_id);
    if (!current) throw errors::no_data();
    nlohmann::json before = nlohmann::json::parse(current->members);
    // A throw from the check undoes this write's savepoint and reaches the caller through the
    // future.
    if (check) check(before);
    nlohmann::json after = before;
    // Merges top-level members only: {"a":1,"b":2} changed by {"b":3} gives {"a":1,"b":3}, while a
    // nested object is replaced whole.
    for (const auto& [name, value] : members.items()) after[name] = value;
    current->members = dump(after);
    current->update_date = now();
    txn.replace(*current);
    update_date = current->update_date;
    // The moves come last, since the new text was made from "after" above. The key passed below
    // lets the batch read this object ahead with the others.
    changes.push_back(Change{class_name, std::move(before), std::move(after), object_id});
  }, ObjectKey{class_name, object_id});
  return update_date;
}

std::int64_t DataStore::set_member_where(const std::string& class_name, const std::string& match_member,
                                         const nlohmann::json& match_value, const std::string& member,
                                         const nlohmann::json& value) {
  std::int64_t changed = 0;
  write([&](WriteTransaction& txn, std::vector<Change>& changes) {
    Query q;
    q.class_name = class_name;
    q.where.push_back(FieldCondition{match_member, {Predicate{Op::eq, match_value}}});
    // Lifted to the largest value so that the limit leaves no matching object out.
    q.limit = std::numeric_limits<std::int64_t>::max();
    const std::string date = now();
    for (auto& object : txn.find(q)) {
      nlohmann::json before = nlohmann::json::parse(object.members);
      nlohmann::json after = before;
      after[member] = value;
      object.members = dump(after);
      object.update_date = date;
      txn.replace(object);
      changes.push_back(Change{class_name, std::move(before), std::move(after), object.object_id});
      ++changed;
    }
  });
  return changed;
}

std::optional<std::string> DataStore::get_json(const std::string& class_name, const std::string& object_id) {
  auto object = storage_->get(class_name, object_id);
  if (!object) return std::nullopt;
  std::string out;
  out.reserve(object->members.size() + 128);
  append_object_json(out, ObjectView{object->object_id, object->create_date, object->update_date, object->members});
  return out;
}

std::string DataStore::query_json(Query query) {
  auto n = index_.try_count(query);
  // The number of matches and the size of the class go along as a hint for the storage's query
  // plan.
  if (n) query.hint = PlanHint{*n, index_.class_count(query.class_name)};
  std::string out;
  // The limit is capped before multiplying, so a huge one cannot reserve a huge buffer; a limit of
  // 100 reserves 100 * 448 + 64 = 44,864 bytes, if kMaxLimit allows it.
  out.reserve(static_cast<std::size_t>(std::min<std::int64_t>(query.limit, kMaxLimit)) * 448 + 64);
  out += "{\"results\":[";
  const auto too_large = [&] {
    if (out.size() > options_.max_answer_bytes) {
      throw errors::bad_request("the answer would be too large; ask for fewer objects");
    }
  };
  const auto read = [this](const Query& q, const ObjectVisitor& visit) {
    Query hinted = q;
    // The query the cache asks to read need not be the caller's, so its hint is counted afresh.
    if (const auto matches = index_.try_count(hinted)) {
      hinted.hint = PlanHint{*matches, index_.class_count(hinted.class_name)};
    }
    storage_->find(hinted, visit);
  };
  // When the cache declines, the branch below appends to the same string, so it relies on nothing
  // having been added to it.
  if (options_.cache_answers && cache_.append_results(query, out, read)) {
    too_large();
  } else {
    bool first = true;
    storage_->find(query, [&](const ObjectView& o) {
      if (!first) out += ',';
      first = false;
      append_object_json(out, o);
      // Checked after each object, so an oversized answer is broken off early instead of being
      // built whole.
      too_large();
    });
  }
  out += ']';
  if (query.count) {
    // Storage is asked to count only when the index could not.
    if (!n) n = storage_->count(query);
    out += ",\"count\":";
    out += std::to_string(*n);
  }
  out += '}';
  return out;
}

std::optional<std::string> DataStore::query_json_from_memory(const Query& query) {
  if (!options_.cache_answers) return std::nullopt;
  std::optional<std::int64_t> n;
  if (query.count) {
    n = index_.try_count(query);
    // Given up before any text is built, because this count would have to come from storage.
    if (!n) return std::nullopt;
  }
  std::string out = "{\"results\":[";
  if (!cache_.append_held_results(query, out)) return std::nullopt;
  if (out.size() > options_.max_answer_bytes) return std::nullopt;  // refused where it is read
  out += ']';
  if (n) {
    out += ",\"count\":";
    out += std::to_string(*n);
  }
  out += '}';
  return out;
}

}  // namespace server
