/*
 * Keeps a rank index in step with PostgreSQL: it reads everything once under an exported snapshot,
 * then applies what writers announce over NOTIFY. PgFollower listens first, hands a PgSnapshot to
 * the handler's reset, and then its thread drops announcements the snapshot already holds and
 * passes the rest on. A failure on that thread leads to a new snapshot and a full reset, never to
 * resuming where it stopped. The snapshot's reads need its leader transaction open, while its
 * transaction ids remain usable after release().
 */
#include "server/store/postgres_follower.h"

#include "server/store/id_range_parts.h"
#include "server/store/postgres_connection.h"
#include "server/store/postgres_sql.h"
#include "server/store/postgres_storage.h"

#include <poll.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace server {

// Every read of one snapshot, taken by a leader connection and shared by the connections
// that scan its parts side by side. Only what rebuilding the rank index reads.
class PgSnapshot final : public Storage {
 public:
  // The leader's transaction stays open after construction, because an exported snapshot can be
  // imported only while the transaction that exported it lives.
  explicit PgSnapshot(PostgresStorage& storage) : storage_(storage), leader_(storage.connect()) {
    leader_->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    auto r = leader_->exec("SELECT pg_export_snapshot(), pg_current_snapshot()::text");
    snapshot_ = std::string(value_at(r.get(), 0, 0));
    read_transactions(std::string(value_at(r.get(), 0, 1)));
    // The name is later spliced into SET TRANSACTION SNAPSHOT, which takes a literal and no
    // parameter, so anything but hex digits and dashes is refused here.
    if (snapshot_.find_first_not_of("0123456789ABCDEFabcdef-") != std::string::npos) {
      throw std::runtime_error("PostgreSQL exported an unexpected snapshot name");
    }
  }
  ~PgSnapshot() override {
    if (!leader_) return;
    try {
      release();
    } catch (const std::exception& e) {
      // Only when the reads already failed: their failure is the one reported.
      spdlog::warn("ending a snapshot of the database failed: {}", e.what());
    }
  }

  // Ends the snapshot's transaction; what it holds stays known. Throws when the transaction
  // did not end well: the connection that held the snapshot was lost on the way, and what was
  // read under it is not to be trusted.
  void release() {
    if (!leader_) return;
    // Moving the leader out first leaves leader_ null even when COMMIT throws, so the destructor
    // does not try again. After this class_counts and scan_sort_keys must not be called; holds
    // still works.
    auto leader = std::move(leader_);
    leader->exec("COMMIT");
  }

  // Whether the snapshot holds the commit of this transaction.
  bool holds(std::int64_t xid) const {
    // With "100:105:102", 99 and 103 are held, 102 was still running and 105 had not begun, so
    // neither of those is. This is plain integer order, so xid must be the 64-bit id that
    // pg_current_snapshot prints, not the wrapping 32-bit one.
    return xid < xmin_ || (xid < xmax_ && std::find(running_.begin(), running_.end(), xid) == running_.end());
  }

  std::unique_ptr<WriteTransaction> begin_write() override { throw std::logic_error("a snapshot is read-only"); }
  std::optional<StoredObject> get(const std::string&, const std::string&) override { unsupported(); }
  void find(const Query&, const ObjectVisitor&) override { unsupported(); }
  std::int64_t count(const Query&) override { unsupported(); }

  std::map<std::string, std::int64_t> class_counts() override {
    auto r = leader_->exec("SELECT class, count(*) FROM objects GROUP BY class");
    std::map<std::string, std::int64_t> counts;
    for (int i = 0; i < PQntuples(r.get()); ++i) counts[std::string(value_at(r.get(), i, 0))] = integer_at(r.get(), i, 1);
    return counts;
  }

  void scan_sort_keys(const std::string& class_name, const std::vector<std::string>& members, std::size_t parts,
                      const std::function<void(std::size_t, std::span<const SortKey>)>& visit) override {
    // An empty range to begin with: for a class without rows min and max come back null and these
    // values stand.
    std::int64_t low = 0, high = -1;
    {
      auto r = leader_->exec("SELECT min(id), max(id) FROM objects WHERE class = $1", {class_name});
      if (!PQgetisnull(r.get(), 0, 0)) {
        low = integer_at(r.get(), 0, 0);
        high = integer_at(r.get(), 0, 1);
      }
    }
    // Each range scanned opens a connection of its own, so the number of parts is bounded: 0
    // becomes 1 and 40 becomes 16.
    parts = std::clamp<std::size_t>(parts, 1, 16);

    PgSql b(storage_.indexed_members_);
    const std::string class_param = b.param(class_name);
    std::string values = "jsonb_build_array(";
    for (std::size_t i = 0; i < members.size(); ++i) values += (i ? ", " : "") + b.json_of(members[i]);
    values += ")::text";
    // The two bounds are added last so that the scan can find them at the end of the list however
    // many parameters the members took. Their "0" only holds the place.
    const std::string from_param = b.param("0");
    const std::string to_param = b.param("0");
    const std::string sql = "SELECT " + values + " FROM objects WHERE class = " + class_param + " AND id BETWEEN " +
                            from_param + "::bigint AND " + to_param + "::bigint";
    const auto base_params = b.params();

    scan_id_range_in_parts(low, high, parts, [&](std::size_t part, std::int64_t first, std::int64_t last) {
      auto c = storage_.connect();
      c->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
      // This must come before any query of the transaction. It makes every part see the leader's
      // rows; otherwise a commit between two connections would show in one part and not in
      // another.
      c->exec("SET TRANSACTION SNAPSHOT '" + snapshot_ + "'");
      // A copy for each range, since the ranges run side by side and each writes its own bounds.
      auto params = base_params;
      params[params.size() - 2] = std::to_string(first);
      params[params.size() - 1] = std::to_string(last);
      auto r = c->exec(sql, params);
      // One row buffer is reused for the whole part, so visit must copy the keys it wants to keep.
      std::vector<SortKey> row(members.size());
      for (int i = 0; i < PQntuples(r.get()); ++i) {
        const auto text = value_at(r.get(), i, 0);
        const auto parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        for (std::size_t m = 0; m < members.size(); ++m) {
          row[m] = parsed.is_array() && m < parsed.size() ? sort_key_of(parsed[m]) : SortKey{};
        }
        visit(part, row);
      }
      c->exec("COMMIT");
    });
  }

 private:
  [[noreturn]] static void unsupported() { throw std::logic_error("a snapshot only serves the rank index"); }

  // "xmin:xmax:xip,xip,...": below xmin all ended, from xmax on none had begun, the list ran.
  void read_transactions(const std::string& text) {
    // For "100:105:102,104" this gives xmin 100, xmax 105 and running 102 and 104. With nothing
    // running the text ends at the second colon and the loop does not start.
    const auto a = text.find(':');
    const auto b = text.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) throw std::runtime_error("an unreadable snapshot");
    xmin_ = std::stoll(text.substr(0, a));
    xmax_ = std::stoll(text.substr(a + 1, b - a - 1));
    for (std::size_t at = b + 1; at < text.size();) {
      const auto comma = text.find(',', at);
      running_.push_back(std::stoll(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  }

  PostgresStorage& storage_;
  std::unique_ptr<PgConnection> leader_;
  std::string snapshot_;
  std::int64_t xmin_ = 0;
  std::int64_t xmax_ = 0;
  std::vector<std::int64_t> running_;
};

// Listens for the announcements of every writer and hands them over in commit order.
class PgFollower final : public ChangeFollower {
 public:
  // The first reset runs on the caller's thread, so a database that cannot be read makes
  // construction throw before any thread exists.
  PgFollower(PostgresStorage& storage, ChangeHandler handler) : storage_(storage), handler_(std::move(handler)) {
    connect_and_reset();
    thread_ = std::thread([this] { run(); });
  }
  // The thread notices stop_ after at most one poll or sleep while listening or waiting to retry,
  // but a rebuild under way is finished first.
  ~PgFollower() override {
    stop_ = true;
    thread_.join();
  }

 private:
  struct Lost : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  // listener_ is set only once the snapshot was released without error; until then run() keeps
  // retrying and does not listen. What arrives during the reset waits on the new connection and is
  // sorted out by holds().
  void connect_and_reset() {
    listener_.reset();
    auto c = storage_.connect();
    // Listening before the snapshot: whatever commits after it is announced to us.
    c->exec(std::string("LISTEN ") + kChangesChannel);
    snapshot_ = std::make_unique<PgSnapshot>(storage_);
    handler_.reset(*snapshot_);
    snapshot_->release();
    listener_ = std::move(c);
  }

  // Any exception means a rebuild. Only the first failure of a row is logged, and retries come
  // about 250 ms apart, slept in slices of 25 ms so that stopping stays quick.
  void run() {
    bool lost = false;
    while (!stop_) {
      try {
        if (lost) {
          connect_and_reset();
          spdlog::info("following the database's changes again");
          lost = false;
        }
        listen();
      } catch (const std::exception& e) {
        if (!lost) spdlog::warn("lost the database's changes ({}); rebuilding the rank index", e.what());
        lost = true;
        for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
    }
  }

  void listen() {
    PGconn* c = listener_->raw();
    while (!stop_) {
      pollfd p{PQsocket(c), POLLIN, 0};
      if (p.fd < 0) throw Lost("no connection");
      ::poll(&p, 1, 100);
      // The result of poll is not needed: after a timeout or a signal this finds nothing to read
      // and succeeds. The 100 ms only limit how long stop_ goes unseen.
      if (PQconsumeInput(c) == 0 || PQstatus(c) != CONNECTION_OK) throw Lost(trimmed_message(PQerrorMessage(c)));
      while (PGnotify* n = PQnotifies(c)) {
        std::unique_ptr<PGnotify, void (*)(void*)> owned(n, PQfreemem);
        handle(n->extra);
      }
    }
  }

  // A transaction may span several announcements: "x" is its id, "i" the index of this one from 0
  // and "n" their number. Each carries changes in "c" or, with "r", asks for a rebuild. A
  // malformed one throws Lost, because skipping it would leave the index wrong unnoticed.
  void handle(std::string_view payload) {
    const auto p = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
    if (!p.is_object() || !p.contains("x") || !p["x"].is_number_integer() || !p.contains("i") ||
        !p["i"].is_number_integer() || !p.contains("n") || !p["n"].is_number_integer() ||
        !(p.contains("r") || (p.contains("c") && p["c"].is_array()))) {
      throw Lost("an unreadable announcement");
    }
    const std::int64_t xid = p["x"].get<std::int64_t>();
    const bool held = snapshot_->holds(xid);  // already counted by the rebuild
    if (!held && p.contains("r")) {
      // Only noted here; the rebuild starts at the transaction's last announcement.
      needs_rebuild_ = true;
    } else if (!held) {
      for (const auto& c : p["c"]) {
        if (!c.is_object() || !c.contains("c") || !c["c"].is_string() || !c.contains("o") || !c["o"].is_string() ||
            !c.contains("a") || !c["a"].is_object()) {
          throw Lost("an unreadable change in an announcement");
        }
        Change change{c["c"].get<std::string>(), std::nullopt, c["a"], c["o"].get<std::string>()};
        if (c.contains("b") && c["b"].is_object()) change.before = c["b"];
        handler_.change(change);
      }
    }
    // With "n" 2, index 0 stops here and index 1 goes on, as 1 + 1 equals 2. caught_up is also
    // called for a transaction the snapshot held, so whoever waits for its id is told.
    if (p["i"].get<std::int64_t>() + 1 == p["n"].get<std::int64_t>()) {
      if (needs_rebuild_) {
        needs_rebuild_ = false;
        // Leaves listen() so that run() resets from a new snapshot, which also replaces what
        // earlier announcements of this transaction changed.
        throw Lost("a change too large to announce");
      }
      handler_.caught_up(xid);
    }
  }

  PostgresStorage& storage_;
  ChangeHandler handler_;
  std::unique_ptr<PgConnection> listener_;
  std::unique_ptr<PgSnapshot> snapshot_;  // its transaction ids, once its reads are done
  bool needs_rebuild_ = false;
  // Set by the destructor's thread and read by the follower's.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void scan_postgres_snapshot(PostgresStorage& storage, const std::string& class_name,
                            const std::vector<std::string>& members, std::size_t parts,
                            const std::function<void(std::size_t, std::span<const SortKey>)>& visit) {
  PgSnapshot snapshot(storage);
  snapshot.scan_sort_keys(class_name, members, parts, visit);
  // Released explicitly so that a failed COMMIT throws to the caller; the destructor would only
  // log it.
  snapshot.release();
}

std::unique_ptr<ChangeFollower> follow_postgres_changes(PostgresStorage& storage, ChangeHandler handler) {
  return std::make_unique<PgFollower>(storage, std::move(handler));
}

}  // namespace server
