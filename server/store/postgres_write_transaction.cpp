#include "server/store/postgres_write_transaction.h"

#include "server/base/repeated_log.h"
#include "server/store/postgres_connection.h"
#include "server/store/postgres_sql.h"
#include "server/store/postgres_storage.h"

#include <spdlog/spdlog.h>

#include <map>
#include <set>

namespace server {

namespace {

// PostgreSQL refuses NOTIFY payloads of 8000 bytes and more.
constexpr std::size_t kMaxPayload = 7900;

// The members a follower's rank index can use: numbers and strings.
nlohmann::json rank_members(const nlohmann::json& members) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, value] : members.items()) {
    if (value.is_number() || value.is_string()) out[name] = value;
  }
  return out;
}

}  // namespace

// Statements whose results a write does not need (BEGIN, savepoints, updates) wait and travel
// with the next statement whose result it does need, so that a batch of updates of objects
// read ahead costs a few round trips in all. A queued statement that fails fails the whole
// transaction: what failed may belong to a write that already succeeded within it.
class PgWriteTransaction final : public WriteTransaction {
 public:
  PgWriteTransaction(PostgresStorage& storage, std::unique_ptr<PgConnection>& connection,
                     std::unique_lock<std::mutex> lock)
      : storage_(storage), lock_(std::move(lock)) {
    if (!connection || !connection->still_open()) connection = storage_.connect(true);
    c_ = connection.get();
    queued_.push_back({"BEGIN", {}});
  }
  ~PgWriteTransaction() override {
    if (done_ || !began_) return;
    try {
      c_->exec("ROLLBACK");
    } catch (const std::exception& e) {
      request_failures().report(spdlog::level::warn, "rollback: " + failure_cause(e.what()),
                                std::string("rollback failed: ") + e.what());
    }
  }

  bool insert(const StoredObject& o) override {
    auto r = run(
        "INSERT INTO objects(class, object_id, create_date, update_date, doc, data) VALUES ($1, $2, $3, $4, $5::text, "
        "$5::text::jsonb) ON CONFLICT (class, object_id) DO NOTHING",
        {o.class_name, o.object_id, o.create_date, o.update_date, o.members});
    // A new object was in no read-ahead (that holds existing ones only).
    return std::string_view(PQcmdTuples(r.get())) == "1";
  }

  void prefetch(std::span<const std::pair<std::string, std::string>> class_and_ids) override {
    nlohmann::json keys = nlohmann::json::array();
    for (const auto& [class_name, object_id] : class_and_ids) keys.push_back({class_name, object_id});
    // Locked in one order in every process, so that two batches never deadlock over them.
    auto r = run(
        "SELECT class, object_id, create_date, update_date, doc FROM objects WHERE (class, object_id) IN "
        "(SELECT k->>0, k->>1 FROM jsonb_array_elements($1::jsonb) AS k) ORDER BY class, object_id FOR UPDATE OF objects",
        {dump_json(keys)});
    for (int i = 0; i < PQntuples(r.get()); ++i) {
      StoredObject o{std::string(value_at(r.get(), i, 0)), std::string(value_at(r.get(), i, 1)),
                     std::string(value_at(r.get(), i, 2)), std::string(value_at(r.get(), i, 3)),
                     std::string(value_at(r.get(), i, 4))};
      read_ahead_[{o.class_name, o.object_id}] = std::move(o);
    }
  }

  std::optional<StoredObject> get(const std::string& class_name, const std::string& object_id) override {
    if (auto it = read_ahead_.find({class_name, object_id}); it != read_ahead_.end()) return it->second;
    // Locked until commit, so that a concurrent writer in another process waits for this one.
    auto r = run(
        "SELECT object_id, create_date, update_date, doc FROM objects WHERE class = $1 AND object_id = $2 FOR UPDATE",
        {class_name, object_id});
    auto objects = stored_objects(r.get(), class_name);
    if (objects.empty()) return std::nullopt;
    return std::move(objects.front());
  }

  void replace(const StoredObject& o) override {
    check_usable();
    if (auto it = read_ahead_.find({o.class_name, o.object_id}); it != read_ahead_.end()) {
      if (in_savepoint_) undo_.push_back(it->second);
      it->second.update_date = o.update_date;
      it->second.members = o.members;
    }
    queued_.push_back({kUpdate, {o.class_name, o.object_id, o.update_date, o.members}});
  }

  bool remove(const std::string& class_name, const std::string& object_id) override {
    // Forgotten from the read-ahead: a later get asks the database, which knows whether a
    // rollback to a savepoint brought the object back.
    read_ahead_.erase({class_name, object_id});
    auto r = run("DELETE FROM objects WHERE class = $1 AND object_id = $2", {class_name, object_id});
    return std::string_view(PQcmdTuples(r.get())) == "1";
  }

  std::vector<StoredObject> find(const Query& query) override {
    PgSql b(storage_.indexed_members_);
    const std::string sql = find_sql(b, query) + " FOR UPDATE";
    auto r = run(sql, b.params());
    return stored_objects(r.get(), query.class_name);
  }

  // A savepoint is sent only when something of its write is sent before it ends: a write
  // whose statements are all still queued is undone by dropping them.
  void savepoint() override {
    check_usable();
    queued_.push_back({kSavepoint, {}});
    in_savepoint_ = true;
    undo_.clear();
  }
  void release_savepoint() override {
    check_usable();
    if (const auto mark = queued_savepoint(); mark != queued_.end()) {
      queued_.erase(mark);
    } else {
      queued_.push_back({"RELEASE SAVEPOINT write", {}});
    }
    in_savepoint_ = false;
    undo_.clear();
  }
  void rollback_to_savepoint() override {
    check_usable();
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) read_ahead_[{it->class_name, it->object_id}] = *it;
    undo_.clear();
    const auto mark = queued_savepoint();
    in_savepoint_ = false;
    if (mark != queued_.end()) {
      queued_.erase(mark, queued_.end());
      return;
    }
    // The savepoint went out, and with it everything queued before it: what is queued now
    // came after it. Sent at once: the transaction may be failed until then, and a statement
    // prepared meanwhile would fail with it.
    queued_.clear();
    run("ROLLBACK TO SAVEPOINT write");
  }

  // The changes go out in as few announcements as fit, {"i":k,"n":count,"c":[change...]},
  // each given the transaction's id in the database: ...]} becomes ...],"x":id}. A change too
  // large for one stands as {"i":k,"n":count,"r":1}: whoever follows rebuilds. Once the
  // transaction's id is known, they travel with the commit: the commits that announce take
  // turns across the whole database, so each round trip saved there is saved for every writer.
  //
  // PostgreSQL holds the turn through the commit's WAL flush, so announcing commits could not
  // share flushes and the whole database committed one flush at a time. The announcing commit
  // therefore does not wait for its flush; commit() waits for it afterwards, outside the turn.
  std::int64_t publish(std::span<const Change> changes) override {
    if (changes.empty()) return 0;
    constexpr std::size_t kRoom = kMaxPayload - 96;  // the envelope and the id
    std::vector<std::string> texts;
    std::vector<bool> too_large;
    std::string chunk;
    auto close_chunk = [&](bool large) {
      if (chunk.empty() && !large) return;
      texts.push_back(std::move(chunk));
      too_large.push_back(large);
      chunk.clear();
    };
    for (const auto& change : changes) {
      nlohmann::json c = {{"c", change.class_name}, {"o", change.object_id}};
      c["b"] = change.before ? rank_members(*change.before) : nlohmann::json();
      c["a"] = rank_members(change.after);
      const std::string text = dump_json(c);
      if (text.size() > kRoom) {
        close_chunk(false);
        close_chunk(true);
        continue;
      }
      if (!chunk.empty() && chunk.size() + 1 + text.size() > kRoom) close_chunk(false);
      if (!chunk.empty()) chunk += ',';
      chunk += text;
    }
    close_chunk(false);
    nlohmann::json payloads = nlohmann::json::array();
    const std::string count = std::to_string(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string head = "{\"i\":" + std::to_string(i) + ",\"n\":" + count;
      payloads.push_back(too_large[i] ? head + ",\"r\":1}" : head + ",\"c\":[" + texts[i] + "]}");
    }
    static const std::string notify = std::string("SELECT pg_current_xact_id()::text, pg_notify('") + kChangesChannel +
                                      "', left(p, -1) || ',\"x\":' || pg_current_xact_id()::text || '}') "
                                      "FROM jsonb_array_elements_text($1::jsonb) WITH ORDINALITY AS u(p, i) ORDER BY i";
    queued_.push_back({"SET LOCAL synchronous_commit TO off", {}});
    published_ = true;
    if (xid_ != 0) {
      check_usable();
      queued_.push_back({notify, {dump_json(payloads)}});
      return xid_;
    }
    auto r = run(notify, {dump_json(payloads)});
    if (PQntuples(r.get()) == 0) throw std::runtime_error("PostgreSQL sent no announcement");
    return integer_at(r.get(), 0, 0);
  }

  // Answers once the transaction is durable. An announcing commit did not wait for its WAL
  // flush (see publish); a durable write of its own right after it, in the same round trip,
  // flushes the WAL up to and past it. That write is a transactional logical-decoding message:
  // it touches no table, needs no rights, and is ignored by whoever does not decode it.
  void commit() override {
    PgResult r;
    if (!published_) {
      r = run("COMMIT", {}, false);
    } else {
      check_usable();
      began_ = true;
      merge_updates();
      try {
        auto results =
            c_->exec_after(queued_, {{"COMMIT", {}}, {"SELECT pg_logical_emit_message(true, 'bongaro', '')", {}}});
        r = std::move(results[0]);
      } catch (const PgConnection::QueuedFailed& e) {
        failed_ = true;
        throw std::runtime_error(e.what());
      }
    }
    // A transaction that failed in the database ends with ROLLBACK, which is no error.
    if (std::string_view(PQcmdStatus(r.get())) != "COMMIT") {
      throw std::runtime_error("PostgreSQL rolled the write transaction back");
    }
    done_ = true;
  }

 private:
  static constexpr const char* kSavepoint = "SAVEPOINT write";
  static constexpr const char* kUpdate =
      "UPDATE objects SET update_date = $3, doc = $4::text, data = $4::text::jsonb WHERE class = $1 AND object_id = $2";
  static constexpr const char* kUpdateMany =
      "UPDATE objects AS o SET update_date = v.u, doc = v.d, data = v.d::jsonb FROM jsonb_to_recordset($1::jsonb) "
      "AS v(c text, i text, u text, d text) WHERE o.class = v.c AND o.object_id = v.i";
  using Key = std::pair<std::string, std::string>;

  void check_usable() const {
    if (failed_) throw std::runtime_error("PostgreSQL: the write transaction failed earlier");
  }

  std::vector<PgConnection::Queued>::iterator queued_savepoint() {
    if (!in_savepoint_) return queued_.end();
    for (auto it = queued_.rbegin(); it != queued_.rend(); ++it) {
      if (it->sql == kSavepoint) return std::prev(it.base());
    }
    return queued_.end();
  }

  // Updates queued one after another become one statement: the statement's own cost (its
  // plan, the index expressions made ready) is paid once. The last update of an object wins,
  // as it would one after the other: each carries the whole object.
  void merge_updates() {
    std::vector<PgConnection::Queued> merged;
    for (std::size_t i = 0; i < queued_.size();) {
      std::size_t end = i;
      while (end < queued_.size() && queued_[end].sql == kUpdate) ++end;
      if (end - i < 2) {
        merged.push_back(std::move(queued_[i]));
        i = std::max(end, i + 1);
        continue;
      }
      nlohmann::json rows = nlohmann::json::array();
      std::set<Key> seen;
      for (std::size_t k = end; k-- > i;) {
        const auto& p = queued_[k].params;
        if (seen.insert({p[0], p[1]}).second) rows.push_back({{"c", p[0]}, {"i", p[1]}, {"u", p[2]}, {"d", p[3]}});
      }
      merged.push_back({kUpdateMany, {dump_json(rows)}});
      i = end;
    }
    queued_ = std::move(merged);
  }

  // Until the transaction's id is known, the first statement whose result is wanted asks for
  // it too, so that the announcements need no trip of their own.
  PgResult run(const std::string& sql, const std::vector<std::string>& params = {}, bool learn_id = true) {
    check_usable();
    began_ = true;
    merge_updates();
    try {
      if (xid_ != 0 || !learn_id) return c_->exec_after(queued_, sql, params);
      std::vector<PgConnection::Queued> wanted;
      wanted.push_back({sql, params});
      wanted.push_back({"SELECT pg_current_xact_id()::text", {}});
      auto results = c_->exec_after(queued_, std::move(wanted));
      xid_ = integer_at(results[1].get(), 0, 0);
      return std::move(results[0]);
    } catch (const PgConnection::QueuedFailed& e) {
      failed_ = true;
      throw std::runtime_error(e.what());
    }
  }

  PostgresStorage& storage_;
  std::unique_lock<std::mutex> lock_;
  PgConnection* c_ = nullptr;
  std::vector<PgConnection::Queued> queued_;
  // Objects read ahead (locked) as this transaction has them; the savepoint's earlier copies.
  std::map<Key, StoredObject> read_ahead_;
  std::vector<StoredObject> undo_;
  bool in_savepoint_ = false;
  std::int64_t xid_ = 0;  // the transaction's id, once asked
  bool published_ = false;  // announces, so its commit does not wait for the flush
  bool began_ = false;
  bool failed_ = false;
  bool done_ = false;
};

std::unique_ptr<WriteTransaction> begin_postgres_write(PostgresStorage& storage, std::unique_ptr<PgConnection>& connection,
                                                       std::unique_lock<std::mutex> lock) {
  return std::make_unique<PgWriteTransaction>(storage, connection, std::move(lock));
}

}  // namespace server
