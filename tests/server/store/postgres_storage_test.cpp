#include "server/base/api_error.h"
#include "server/cli.h"
#include "tests/server/support.h"

#include <libpq-fe.h>

#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <sstream>
#include <thread>

namespace server {
namespace {

using nlohmann::json;
using std::chrono::steady_clock;

// What PostgreSQL alone does: several processes on one database.
class PostgresShared : public testing::SharedPostgres {
 protected:
  static std::int64_t rank_count(const DataStore& store, const std::string& where) {
    Query q;
    q.class_name = "bongaro_user";
    q.where = parse_where(where);
    return store.rank_index().try_count(q).value_or(-1);
  }

  // Waits up to five seconds for the store to count `expected`.
  static bool counts_soon(const DataStore& store, const std::string& where, std::int64_t expected) {
    const auto deadline = steady_clock::now() + std::chrono::seconds(5);
    while (rank_count(store, where) != expected) {
      if (steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // Runs SQL on a connection of its own (the operator's, say).
  void sql(const std::string& text) const {
    PGconn* c = PQconnectdb(conninfo_.c_str());
    PGresult* r = PQexec(c, text.c_str());
    const auto status = PQresultStatus(r);
    EXPECT_TRUE(status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) << PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
  }

};

TEST_F(PostgresShared, AWriteThroughOneProcessIsCountedByTheOther) {
  auto counting = open_store();
  counting->create("bongaro_user", json{{"day4", 123}, {"score4", 100}});

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another server process: its own connections, rank index and writer.
    int status = 1;
    try {
      auto writing = open_store();
      const auto id = writing->create("bongaro_user", json{{"day4", 123}, {"score4", 500}}).object_id;
      writing->update("bongaro_user", id, json{{"score4", 900}});
      writing->create("bongaro_user", json{{"day4", 122}, {"score4", 1}});
      status = 0;
    } catch (const std::exception& e) {
      // The parent sees only the exit status; the reason goes to the test's output.
      std::fprintf(stderr, "the writing process failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "the writing process failed: unknown exception\n");
    }
    ::_exit(status);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writing process failed; it printed why above";

  EXPECT_TRUE(counts_soon(*counting, R"({"day4":123})", 2));
  EXPECT_EQ(rank_count(*counting, R"({"day4":123,"score4":{"$gte":900}})"), 1);
  EXPECT_EQ(rank_count(*counting, R"({"day4":123,"score4":{"$gte":500,"$lt":900}})"), 0);  // the update replaced it
  EXPECT_EQ(rank_count(*counting, R"({"day4":122})"), 1);
  EXPECT_EQ(counting->class_counts().at("bongaro_user"), 3);
}

TEST_F(PostgresShared, WritersInTwoProcessesToOneRecordLoseNoUpdate) {
  auto a = open_store();
  auto b = open_store();
  const auto id = a->create("c", json::object()).object_id;
  const auto other = a->create("c", json::object()).object_id;
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&, t] {
      DataStore& store = t % 2 ? *a : *b;
      for (int i = 1; i <= 20; ++i) {
        // Both records in opposite orders: the transactions of the two processes deadlock
        // now and then, and the loser runs again.
        store.update("c", t % 2 ? id : other, json{{"m" + std::to_string(t), i}});
        store.update("c", t % 2 ? other : id, json{{"m" + std::to_string(t), i}});
      }
    });
  }
  for (auto& w : writers) w.join();
  for (const auto& object_id : {id, other}) {
    const auto object = json::parse(*b->get_json("c", object_id));
    for (int t = 0; t < 8; ++t) EXPECT_EQ(object["m" + std::to_string(t)], 20) << t;
  }
}

// An update waits to travel with a later statement; when it fails there, the write it belongs
// to may already count as done, so nothing of the transaction may commit. A statement that
// fails by itself fails its write alone.
TEST_F(PostgresShared, AFailedStatementFailsItsWriteAndAFailedQueuedUpdateTheTransaction) {
  auto storage = std::make_shared<PostgresStorage>(PostgresOptions{conninfo_, default_sqlite_indexes()});
  sql("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.doc LIKE '%refused%' THEN "
      "RAISE EXCEPTION 'refused by the test'; END IF; RETURN NEW; END $$; "
      "CREATE TRIGGER refuse BEFORE INSERT OR UPDATE ON objects FOR EACH ROW EXECUTE FUNCTION refuse()");
  const std::string date = "2024-05-01T12:00:00.000Z";
  {
    auto txn = storage->begin_write();
    ASSERT_TRUE(txn->insert(StoredObject{"c", "aaaaaaaaaaaaaaaa", date, date, R"({"v":1})"}));
    txn->commit();
  }
  {
    // A write whose own statement failed is undone alone: the next one goes through, even
    // with a statement the connection has not prepared yet.
    auto txn = storage->begin_write();
    txn->savepoint();
    EXPECT_THROW(txn->insert(StoredObject{"c", "bbbbbbbbbbbbbbbb", date, date, R"({"v":"refused"})"}),
                 std::runtime_error);
    txn->rollback_to_savepoint();
    txn->savepoint();
    EXPECT_EQ(txn->get("c", "aaaaaaaaaaaaaaaa")->members, R"({"v":1})");
    txn->release_savepoint();
    txn->commit();
  }
  {
    auto txn = storage->begin_write();
    const std::vector<std::pair<std::string, std::string>> keys = {{"c", "aaaaaaaaaaaaaaaa"}};
    txn->prefetch(keys);
    // A write undone after its savepoint went out: that savepoint stays, and rolling back to
    // it later would quietly drop the refused update below.
    txn->savepoint();
    EXPECT_FALSE(txn->get("c", "nosuchobject0000").has_value());
    txn->rollback_to_savepoint();
    txn->savepoint();
    txn->replace(StoredObject{"c", "aaaaaaaaaaaaaaaa", date, date, R"({"v":"refused"})"});
    txn->release_savepoint();
    txn->savepoint();
    EXPECT_THROW(txn->insert(StoredObject{"c", "bbbbbbbbbbbbbbbb", date, date, "{}"}), std::runtime_error);
    EXPECT_THROW(txn->rollback_to_savepoint(), std::runtime_error);
    EXPECT_THROW(txn->commit(), std::runtime_error);
  }
  EXPECT_EQ(storage->get("c", "aaaaaaaaaaaaaaaa")->members, R"({"v":1})");
  EXPECT_FALSE(storage->get("c", "bbbbbbbbbbbbbbbb").has_value());

  // Through the data store: the write is refused, and the next one goes through.
  DataStore store(storage);
  EXPECT_THROW(store.update("c", "aaaaaaaaaaaaaaaa", json{{"v", "refused"}}), std::runtime_error);
  store.update("c", "aaaaaaaaaaaaaaaa", json{{"v", 2}});
  EXPECT_EQ(json::parse(storage->get("c", "aaaaaaaaaaaaaaaa")->members)["v"], 2);
}

// A transaction whose COMMIT itself fails (a deferred check, a backend ended at that moment)
// is a failed write, announced or not, and through the data store its write is refused.
TEST_F(PostgresShared, AWriteWhoseCommitFailsIsNotAnsweredAsDone) {
  auto storage = std::make_shared<PostgresStorage>(PostgresOptions{conninfo_, default_sqlite_indexes()});
  sql("CREATE FUNCTION refuse_at_commit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.doc LIKE '%refused%' "
      "THEN RAISE EXCEPTION 'refused at commit by the test'; END IF; RETURN NULL; END $$; "
      "CREATE CONSTRAINT TRIGGER refuse_at_commit AFTER INSERT OR UPDATE ON objects DEFERRABLE INITIALLY DEFERRED "
      "FOR EACH ROW EXECUTE FUNCTION refuse_at_commit()");
  const std::string date = "2024-05-01T12:00:00.000Z";
  for (const bool announced : {false, true}) {
    SCOPED_TRACE(announced ? "announced" : "not announced");
    const std::string id = announced ? "announced0000000" : "quiet00000000000";
    auto txn = storage->begin_write();
    ASSERT_TRUE(txn->insert(StoredObject{"c", id, date, date, R"({"v":"refused"})"}));
    if (announced) {
      const std::vector<Change> changes = {Change{"c", std::nullopt, json{{"v", "refused"}}, id}};
      EXPECT_NE(txn->publish(changes), 0);
    }
    EXPECT_THROW(txn->commit(), std::runtime_error);
    txn.reset();
    EXPECT_FALSE(storage->get("c", id).has_value());
  }

  DataStore store(storage);
  const auto created = store.create("c", json{{"v", 1}});
  EXPECT_THROW(store.update("c", created.object_id, json{{"v", "refused"}}), std::runtime_error);
  EXPECT_EQ(json::parse(storage->get("c", created.object_id)->members)["v"], 1);
  store.update("c", created.object_id, json{{"v", 2}});
  EXPECT_EQ(json::parse(storage->get("c", created.object_id)->members)["v"], 2);
}

// The snapshot a rebuild reads ends with a COMMIT too: when that fails (here: its backend
// ended while the rows were read), the scan fails rather than passing for complete.
TEST_F(PostgresShared, ASnapshotThatDoesNotEndWellFailsItsScan) {
  PostgresStorage storage(PostgresOptions{conninfo_, default_sqlite_indexes()});
  const std::string date = "2024-05-01T12:00:00.000Z";
  {
    auto txn = storage.begin_write();
    ASSERT_TRUE(txn->insert(StoredObject{"c", "aaaaaaaaaaaaaaaa", date, date, R"({"v":1})"}));
    txn->commit();
  }
  std::size_t rows = 0;
  storage.scan_sort_keys("c", {"v"}, 1, [&](std::size_t, std::span<const SortKey>) { ++rows; });
  EXPECT_EQ(rows, 1u);

  rows = 0;
  EXPECT_THROW(storage.scan_sort_keys("c", {"v"}, 1,
                                      [&](std::size_t, std::span<const SortKey>) {
                                        ++rows;
                                        sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE state = "
                                            "'idle in transaction' AND query LIKE 'SELECT min(id), max(id)%'");
                                      }),
               std::exception);
  EXPECT_EQ(rows, 1u);
}

// What another process hears of one process's write transactions, in the order it hears it.
class Heard {
 public:
  explicit Heard(Storage& readable) : readable_(readable) {}

  ChangeHandler handler() {
    ChangeHandler h;
    h.reset = [](Storage&) {};
    h.change = [this](const Change& c) {
      std::lock_guard lock(mutex_);
      events_.push_back("change " + c.object_id);
    };
    h.caught_up = [this](std::int64_t transaction) {
      // Announced only once durable: a reader elsewhere sees the commit already.
      const bool visible = readable_.get("c", "last" + std::to_string(transaction % 1000)).has_value();
      std::lock_guard lock(mutex_);
      events_.push_back("caught up " + std::to_string(transaction) + (visible ? "" : " before its commit showed"));
      cv_.notify_all();
    };
    return h;
  }

  // Everything heard until the transaction was caught up with, or empty after five seconds.
  std::vector<std::string> until(std::int64_t transaction) {
    std::unique_lock lock(mutex_);
    const std::string last = "caught up " + std::to_string(transaction);
    const auto found = [&] { return std::find(events_.begin(), events_.end(), last) != events_.end(); };
    if (!cv_.wait_for(lock, std::chrono::seconds(5), found)) return {};
    return std::exchange(events_, {});
  }

 private:
  Storage& readable_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
};

// The announcements of a transaction travel with its commit: another process hears all of its
// changes, split over several announcements when they are many, once the commit is durable,
// and nothing of a transaction whose commit failed.
TEST_F(PostgresShared, AnotherProcessHearsACommitOnceItIsDoneAndNeverAFailedOne) {
  PostgresStorage writing(PostgresOptions{conninfo_, default_sqlite_indexes()});
  PostgresStorage marking(PostgresOptions{conninfo_, default_sqlite_indexes()});
  PostgresStorage following(PostgresOptions{conninfo_, default_sqlite_indexes()});
  sql("CREATE FUNCTION refuse_at_commit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.doc LIKE "
      "'%refused%' THEN RAISE EXCEPTION 'refused at commit by the test'; END IF; RETURN NEW; END $$; "
      "CREATE CONSTRAINT TRIGGER refuse_at_commit AFTER INSERT OR UPDATE ON objects DEFERRABLE INITIALLY DEFERRED "
      "FOR EACH ROW EXECUTE FUNCTION refuse_at_commit()");
  Heard heard(following);
  auto follower = following.follow_changes(heard.handler());
  const std::string date = "2024-05-01T12:00:00.000Z";
  // Each transaction's last object is named after its id, so that the follower can look for it.
  auto write = [&](const std::vector<std::string>& ids, const std::string& doc, Storage& on) {
    auto txn = on.begin_write();
    std::vector<Change> changes;
    for (const auto& id : ids) {
      EXPECT_TRUE(txn->insert(StoredObject{"c", id, date, date, doc}));
      changes.push_back(Change{"c", std::nullopt, json::parse(doc), id});
    }
    const auto transaction = txn->publish(changes);
    EXPECT_TRUE(txn->insert(StoredObject{"c", "last" + std::to_string(transaction % 1000), date, date, "{}"}));
    return std::make_pair(std::move(txn), transaction);
  };

  // Sixty changes with long names fill several announcements.
  std::vector<std::string> ids;
  for (int i = 0; i < 60; ++i) ids.push_back("many" + std::to_string(100 + i));
  auto [txn, many] = write(ids, json{{"name", std::string(150, 'n')}, {"score4", 7}}.dump(), writing);
  // Another process's commit meanwhile: the follower hears of it, and of nothing before it.
  auto [marker_txn, marker] = write({"marker"}, R"({"v":0})", marking);
  marker_txn->commit();
  marker_txn.reset();
  EXPECT_EQ(heard.until(marker), (std::vector<std::string>{"change marker", "caught up " + std::to_string(marker)}))
      << "heard before the commit";
  txn->commit();
  txn.reset();
  std::vector<std::string> expected;
  for (const auto& id : ids) expected.push_back("change " + id);
  expected.push_back("caught up " + std::to_string(many));
  EXPECT_EQ(heard.until(many), expected);

  auto [refused, failed] = write({"refused"}, R"({"v":"refused"})", writing);
  EXPECT_THROW(refused->commit(), std::runtime_error);
  refused.reset();
  auto [next, after] = write({"after"}, R"({"v":1})", writing);
  next->commit();
  EXPECT_NE(failed, after);
  EXPECT_EQ(heard.until(after), (std::vector<std::string>{"change after", "caught up " + std::to_string(after)}));
  EXPECT_FALSE(writing.get("c", "refused").has_value());
}

// A commit that announces does not wait for its own flush (see publish), so commit() must
// not return before a flush has covered it. The WAL writer is kept asleep, and the database
// crashes the moment commit() returns.
TEST(PostgresDurability, AnAnnouncedCommitSurvivesACrashTheMomentItReturns) {
  if (bongaro_testing::postgres_opted_out()) GTEST_SKIP() << bongaro_testing::kSkipPostgresVariable << "=1";
  bongaro_testing::PostgresCluster cluster(bongaro_testing::PostgresCluster::Options{
      .settings = {"synchronous_commit=on", "wal_writer_delay=10s", "wal_writer_flush_after=0"}});
  const std::string conninfo = cluster.conninfo(cluster.create_database());
  const std::string date = "2024-05-01T12:00:00.000Z";
  for (int round = 0; round < 3; ++round) {
    const std::string id = "durable" + std::to_string(round);
    {
      PostgresStorage storage(PostgresOptions{conninfo, default_sqlite_indexes()});
      auto txn = storage.begin_write();
      ASSERT_TRUE(txn->insert(StoredObject{"c", id, date, date, R"({"v":1})"}));
      const std::vector<Change> changes = {Change{"c", std::nullopt, json{{"v", 1}}, id}};
      txn->publish(changes);
      txn->commit();
      cluster.crash_and_restart();
    }
    PostgresStorage reopened(PostgresOptions{conninfo, default_sqlite_indexes()});
    for (int r = 0; r <= round; ++r) {
      EXPECT_TRUE(reopened.get("c", "durable" + std::to_string(r)).has_value()) << "lost after crash " << round;
    }
  }
}

// A database that stops answering (its processes stopped, its TCP still acknowledged, so no
// timeout of the network notices) fails reads and writes within the budget, and serves again
// when it is back; connections it ended while idle (a restart) are replaced before use.
TEST(PostgresOutage, AHungDatabaseFailsSoonAndARestartedOneServesAtOnce) {
  if (bongaro_testing::postgres_opted_out()) GTEST_SKIP() << bongaro_testing::kSkipPostgresVariable << "=1";
  // Durable: the crash below must keep every commit that returned.
  bongaro_testing::PostgresCluster cluster(bongaro_testing::PostgresCluster::Options{.durable = true});
  const std::string conninfo = cluster.conninfo(cluster.create_database());
  PostgresOptions options{conninfo, default_sqlite_indexes()};
  options.statement_timeout = std::chrono::milliseconds(500);
  options.writers = 1;
  PostgresStorage storage(options);
  const std::string date = "2024-05-01T12:00:00.000Z";
  int next = 0;
  auto write = [&] {
    auto txn = storage.begin_write();
    const std::string id = "o" + std::to_string(next++);
    txn->insert(StoredObject{"c", id, date, date, R"({"v":1})"});
    txn->commit();
    return id;
  };
  const auto first = write();
  ASSERT_TRUE(storage.get("c", first).has_value());  // leaves an idle reader

  struct Resume {
    const bongaro_testing::PostgresCluster& cluster;
    ~Resume() { cluster.signal_all(SIGCONT); }
  };
  {
    Resume resume{cluster};
    cluster.signal_all(SIGSTOP);
    EXPECT_THROW(storage.get("c", first), StorageUnavailable);
    EXPECT_THROW(write(), StorageUnavailable);
  }
  // Back: the connections given up are replaced.
  EXPECT_NO_THROW(EXPECT_TRUE(storage.get("c", write()).has_value()));

  cluster.crash_and_restart();
  EXPECT_NO_THROW(EXPECT_TRUE(storage.get("c", first).has_value()));
  EXPECT_NO_THROW(EXPECT_TRUE(storage.get("c", write()).has_value()));
}

TEST_F(PostgresShared, RebuildsAfterLosingItsConnectionAndMissesNothing) {
  auto a = open_store();
  auto b = open_store();
  a->create("bongaro_user", json{{"day4", 123}, {"score4", 1}});
  ASSERT_TRUE(counts_soon(*b, R"({"day4":123})", 1));

  // Every follower's connection is cut, as a restart of the database or the network would.
  sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE 'LISTEN%' AND pid <> pg_backend_pid()");
  for (int i = 0; i < 20; ++i) a->create("bongaro_user", json{{"day4", 123}, {"score4", i}});
  EXPECT_TRUE(counts_soon(*b, R"({"day4":123})", 21));
  EXPECT_TRUE(counts_soon(*a, R"({"day4":123})", 21));
  // And it follows again afterwards.
  b->create("bongaro_user", json{{"day4", 123}, {"score4", 77}});
  EXPECT_TRUE(counts_soon(*a, R"({"day4":123,"score4":77})", 1));
}

TEST_F(PostgresShared, RankingQueriesUseTheirIndexes) {
  auto storage = std::make_shared<PostgresStorage>(PostgresOptions{conninfo_, default_sqlite_indexes()});
  {
    DataStore store(storage);
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
      writers.emplace_back([&, t] {
        for (int i = 0; i < 500; ++i) {
          store.create("bongaro_user", json{{"day4", 100 + i % 20}, {"score4", (i * 7919 + t) % 10000}, {"name", "p"}});
        }
      });
    }
    for (auto& w : writers) w.join();
  }
  storage->analyze();
  Query q;
  q.class_name = "bongaro_user";
  q.where = parse_where(R"({"day4":113})");
  q.order = parse_order("-score4");
  q.limit = 50;
  const auto plan = storage->explain(q);
  EXPECT_NE(plan.find("objects_by_day4_score4"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("Sort"), std::string::npos) << plan;
}

TEST_F(PostgresShared, MaskAndStatsWorkOnTheSharedDatabase) {
  auto serving = open_store();
  for (const char* name : {"rude", "nice", "rude"}) serving->create("bongaro_user", json{{"name", name}});
  std::ostringstream out;
  EXPECT_EQ(run_mask(parse_command_line({"mask", "rude", "on", "--storage", conninfo_}, nullptr), out), 0);
  EXPECT_EQ(out.str(), "mask on: 2 records named \"rude\"\n");
  Query q;
  q.class_name = "bongaro_user";
  q.where = parse_where(R"({"mask":1})");
  EXPECT_EQ(serving->storage().count(q), 2);
  std::ostringstream stats;
  EXPECT_EQ(run_stats(parse_command_line({"stats", "--storage", conninfo_}, nullptr), stats), 0);
  EXPECT_EQ(stats.str(), "bongaro_user\t3\ntotal\t3\n");
}

TEST(PostgresConninfo, KeepsPasswordsOffTheCommandLineAndTheLog) {
  EXPECT_THROW(check_conninfo("host=db user=bongaro password=secret"), std::invalid_argument);
  EXPECT_THROW(check_conninfo("postgresql://bongaro:secret@db/bongaro"), std::invalid_argument);
  EXPECT_THROW(check_conninfo("host='unterminated"), std::invalid_argument);
  EXPECT_NO_THROW(check_conninfo("postgresql://bongaro@db:5433/bongaro?sslmode=require"));
  EXPECT_NO_THROW(check_conninfo("host=db passfile=/etc/bongaro/pgpass"));
  const auto shown = describe_conninfo("host=db port=5433 dbname=b user=u password=secret sslmode=require");
  EXPECT_EQ(shown, "user=u dbname=b host=db port=5433");
  EXPECT_THROW(PostgresStorage(PostgresOptions{"host=db password=secret", {}}), std::invalid_argument);
}

}  // namespace
}  // namespace server
