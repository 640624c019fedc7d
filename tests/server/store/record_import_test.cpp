// Records brought in from JSON lines: all of them, or none when a line is bad.

#include "server/cli.h"
#include "server/store/record_import.h"
#include "server/server.h"
#include "tests/server/support.h"
#include "tests/server/store/failing_stream.h"

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <streambuf>

namespace server {
namespace {

using nlohmann::json;
using testing::TempDir;

TEST(RecordImport, AddsEveryLineAsAnObjectTheServerThenServes) {
  TempDir dir;
  auto storage = std::make_shared<SqliteStorage>(dir.path() / "db.sqlite3");
  // The input mixes a CRLF ending, an empty line, a line of blanks and a last line without a
  // newline. Only the three objects count.
  std::istringstream lines("{\"name\":\"a\",\"day4\":123,\"score4\":10}\r\n\n  \n{\"name\":\"b\",\"acl\":{\"*\":{\"read\":true}}}\n"
                           "{\"name\":\"c\",\"day4\":123,\"score4\":30}");
  EXPECT_EQ(import_json_lines(*storage, "bongaro_user", lines, testing::test_now()), 3);

  DataStore store(storage);
  EXPECT_EQ(store.class_counts().at("bongaro_user"), 3);
  Query q;
  q.class_name = "bongaro_user";
  q.where = parse_where(R"({"day4":123,"score4":{"$gt":5}})");
  q.count = true;
  // A limit of 0 is set on the struct directly, since parse_query refuses it. Only the count
  // matters here.
  q.limit = 0;
  // Players a (score 10) and c (score 30) match; b has no day4, so the count is 2 of 3.
  EXPECT_EQ(json::parse(store.query_json(q))["count"], 2);  // the rank index saw them
  Query all;
  all.class_name = "bongaro_user";
  const auto objects = storage->find(all);
  ASSERT_EQ(objects.size(), 3u);
  for (const auto& o : objects) {
    // None of the lines carries a date, so each object gets the time passed to the import.
    EXPECT_EQ(o.create_date, "2024-05-01T12:00:00.000Z");
    EXPECT_TRUE(json::parse(o.members).contains("acl"));
  }
}

TEST(RecordImport, ABadLineImportsNothingAndIsNamed) {
  struct Case {
    const char* what;
    const char* line;
  };
  const Case cases[] = {
      {"not JSON", "{\"name\":"},
      {"not an object", "[1,2]"},
      {"an objectId that is not one", "{\"objectId\":\"x/y\"}"},
      {"a date that is not one", "{\"createDate\":\"2024-05-01\"}"},
      {"a bad member name", "{\"a-b\":1}"},
      {"trailing data", "{} {}"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto storage = std::make_shared<SqliteStorage>(dir.path() / "db.sqlite3");
    // The bad line sits between two good ones, so the object before it has to be taken back as
    // well.
    std::istringstream lines(std::string("{\"name\":\"fine\"}\n") + c.line + "\n{\"name\":\"after\"}\n");
    try {
      import_json_lines(*storage, "bongaro_user", lines, testing::test_now());
      ADD_FAILURE() << c.what << " was imported";
    } catch (const std::runtime_error& e) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      EXPECT_EQ(std::string(e.what()).rfind("line 2: ", 0), 0u) << c.what << ": " << e.what();
    }
    // The class must not appear at all, not even with a count of zero.
    EXPECT_TRUE(storage->class_counts().empty()) << c.what;
  }
}

TEST(RecordImport, ALineTheClassSchemaRefusesImportsNothingAndNamesLineAndMember) {
  const RecordSchema schema = RecordSchema::game_default();
  struct Case {
    const char* line;
    const char* member;
  };
  // Each line breaks one rule: an unknown member, a name of 17 characters, a negative score, a day
  // given as text, and two uses of mask. A mask of 1 passes beside an objectId in the next test,
  // so here the first mask line fails for lacking the id and the second for its value 2.
  const Case cases[] = {
      {"{\"score9\":1}", "score9"},
      {"{\"name\":\"seventeen letters\"}", "name"},
      {"{\"score1\":-1}", "score1"},
      {"{\"day1\":\"7\"}", "day1"},
      {"{\"mask\":1}", "mask"},  // the operator's, never a player's
      {"{\"objectId\":\"abc\",\"mask\":2}", "mask"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto storage = std::make_shared<SqliteStorage>(dir.path() / "db.sqlite3");
    std::istringstream lines(std::string("{\"name\":\"fine\"}\n\n") + c.line + "\n{\"name\":\"after\"}\n");
    try {
      import_json_lines(*storage, "bongaro_user", lines, testing::test_now(), &schema);
      ADD_FAILURE() << c.line << " was imported";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("line 3: ", 0), 0u) << c.line << ": " << what;
      EXPECT_NE(what.find(c.member), std::string::npos) << c.line << ": " << what;
    }
    EXPECT_TRUE(storage->class_counts().empty()) << c.line;
  }
  // Other classes stay schemaless.
  TempDir dir;
  SqliteStorage storage(dir.path() / "db.sqlite3");
  std::istringstream lines("{\"score9\":1}\n");
  // The schema is passed here too, yet score9 is accepted because the class is notes.
  EXPECT_EQ(import_json_lines(storage, "notes", lines, testing::test_now(), &schema), 1);
}

TEST(RecordImport, AnExportedObjectKeepsItsIdDatesAndMaskAndAnIdTakenImportsNothing) {
  const RecordSchema schema = RecordSchema::game_default();
  TempDir dir;
  SqliteStorage storage(dir.path() / "db.sqlite3");
  std::istringstream lines(
      R"({"objectId":"abc123","createDate":"2023-01-02T03:04:05.678Z","updateDate":"2023-02-03T04:05:06.789Z","name":"a","mask":1,"acl":{"*":{"read":true}}})"
      "\n{\"name\":\"b\"}\n");
  ASSERT_EQ(import_json_lines(storage, "bongaro_user", lines, testing::test_now(), &schema), 2);
  const auto kept = storage.get("bongaro_user", "abc123");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->create_date, "2023-01-02T03:04:05.678Z");
  EXPECT_EQ(kept->update_date, "2023-02-03T04:05:06.789Z");
  // The id and the dates are held apart from the members, so they are absent here. Comparing
  // parsed JSON keeps key order and spacing out of the test.
  EXPECT_EQ(json::parse(kept->members), json::parse(R"({"name":"a","mask":1,"acl":{"*":{"read":true}}})"));

  // The first line is good and gets a new id; the clash comes on the second. The count of 2 below
  // shows that the first was not kept either.
  std::istringstream again("{\"name\":\"c\"}\n{\"objectId\":\"abc123\",\"name\":\"d\"}\n");
  try {
    import_json_lines(storage, "bongaro_user", again, testing::test_now(), &schema);
    ADD_FAILURE() << "an id the class holds was imported";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("line 2: ", 0), 0u) << e.what();
  }
  EXPECT_EQ(storage.class_counts().at("bongaro_user"), 2);
}

// The database's indexes as SQLite keeps them: name and CREATE text, in name order.
std::vector<std::pair<std::string, std::string>> index_schema(const std::filesystem::path& db) {
  sqlite3* c = nullptr;
  std::vector<std::pair<std::string, std::string>> out;
  // A separate read-only connection sees what is committed in the file, not what the storage
  // object believes. If the open fails the list stays empty.
  if (sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    // SQLite keeps a null CREATE text for the indexes it makes itself for UNIQUE or PRIMARY KEY.
    // Without coalesce the column would be a null pointer, from which no string may be built.
    sqlite3_prepare_v2(c, "SELECT name, coalesce(sql, '') FROM sqlite_schema WHERE type = 'index' ORDER BY name", -1, &s,
                       nullptr);
    while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                       reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    }
    // The statement must be finalized before the close, or sqlite3_close refuses with SQLITE_BUSY.
    // Finalizing null does nothing, so a failed prepare needs no branch.
    sqlite3_finalize(s);
  }
  // The close stands outside the branch because SQLite usually hands out a connection even when
  // opening fails.
  sqlite3_close(c);
  return out;
}

// Lines of players 0..n-1: player i has day4 123 (every third: 116), score4 i and name "p<i>".
std::string player_lines(int first, int n) {
  // Numbers run from first to first + n - 1. The expected counts in the tests below hold only
  // while successive calls leave no gap and start from 0 overall.
  std::string lines;
  for (int i = first; i < first + n; ++i) {
    lines += "{\"name\":\"p" + std::to_string(i) + "\",\"day4\":" + (i % 3 == 0 ? "116" : "123") +
             ",\"score4\":" + std::to_string(i) + ",\"day1\":120,\"score1\":" + std::to_string(i % 7) + "}\n";
  }
  return lines;
}

// Large imports build the member indexes at commit rather than keeping them up row by row;
// small ones into a large table keep them up. Either way the table ends up the same.
TEST(RecordImport, LargeAndSmallImportsLeaveTheSameIndexesAndAnswers) {
  TempDir dir;
  const auto db = dir.path() / "db.sqlite3";
  auto storage = std::make_shared<SqliteStorage>(db, SqliteOptions{.indexes = default_sqlite_indexes()});
  const auto schema = index_schema(db);
  ASSERT_EQ(schema.size(), 10u);  // the unique ids, the dates and the 8 member indexes

  struct Step {
    int first, n;
  };
  // The steps cover a large load into an empty table, a small one into a large table, and a large
  // one into a filled table. Each starts where the last ended, so first + n is also the table's
  // row count.
  for (const Step step : {Step{0, 30000}, Step{30000, 50}, Step{30050, 20000}}) {
    std::istringstream lines(player_lines(step.first, step.n));
    ASSERT_EQ(import_json_lines(*storage, "bongaro_user", lines, testing::test_now()), step.n);
    const int total = step.first + step.n;
    EXPECT_EQ(index_schema(db), schema) << "after " << total;

    struct Check {
      const char* where;
      const char* order;
      const char* index;
      std::int64_t count;
    };
    // Players divisible by 3 have day4 116, and there are (total + 2) / 3 of them from 0 up. At
    // 30000 that is 10000, leaving 20000 with 123. Of the 10000, the 1000 below 3000 (0, 3, ...
    // 2997) fail the score condition, leaving 9000. A score1 of 6 falls on every seventh player:
    // 30000 / 7 = 4285.
    const Check checks[] = {
        {R"({"day4":123})", "-score4", "objects_by_day4_score4", total - (total + 2) / 3},
        {R"({"day4":116,"score4":{"$gte":3000}})", "-score4", "objects_by_day4_score4",
         total > 3000 ? (total + 2) / 3 - 1000 : 0},
        {R"({"day1":120,"score1":6})", "-score1", "objects_by_day1_score1", total / 7},
        {R"({"name":"p42"})", "name", "objects_by_name", 1},
    };
    for (const auto& c : checks) {
      Query q;
      q.class_name = "bongaro_user";
      q.where = parse_where(c.where);
      q.order = parse_order(c.order);
      q.limit = 10;
      // A full scan would give the right answers too, so the plan is checked for the index by
      // name.
      EXPECT_NE(storage->explain(q).find(c.index), std::string::npos) << c.where << ": " << storage->explain(q);
      // The count covers all matching rows and is not cut to the limit of 10.
      EXPECT_EQ(storage->count(q), c.count) << c.where << " after " << total;
    }
    Query best;
    best.class_name = "bongaro_user";
    best.where = parse_where(R"({"day4":123})");
    best.order = parse_order("-score4");
    best.limit = 1;
    const auto top = storage->find(best);
    ASSERT_EQ(top.size(), 1u);
    // The last player is total - 1, but when that number divides by 3 it has day4 116 and the one
    // before it leads. At 30000 the best is 29999; at 50050, 50049 divides by 3, so it is 50048.
    const int highest = (total - 1) % 3 == 0 ? total - 2 : total - 1;
    EXPECT_EQ(json::parse(top[0].members)["score4"], highest);
  }
  EXPECT_EQ(storage->class_counts().at("bongaro_user"), 50050);
}

// A bad line after the member indexes were set aside for the bulk load: nothing is imported
// and the indexes are back as they were.
TEST(RecordImport, ABadLineLateInALargeImportLeavesTableAndIndexesAlone) {
  TempDir dir;
  const auto db = dir.path() / "db.sqlite3";
  auto storage = std::make_shared<SqliteStorage>(db, SqliteOptions{.indexes = default_sqlite_indexes()});
  {
    std::istringstream lines(player_lines(0, 100));
    ASSERT_EQ(import_json_lines(*storage, "bongaro_user", lines, testing::test_now()), 100);
  }
  const auto schema = index_schema(db);
  std::istringstream lines(player_lines(100, 25000) + "{\"name\":\n" + player_lines(25100, 10));
  try {
    import_json_lines(*storage, "bongaro_user", lines, testing::test_now());
    ADD_FAILURE() << "the bad line was imported";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("line 25001: ", 0), 0u) << e.what();
  }
  EXPECT_EQ(storage->class_counts().at("bongaro_user"), 100);
  EXPECT_EQ(index_schema(db), schema);
  // The same storage object goes on writing and querying through its indexes.
  std::istringstream more(player_lines(100, 20000));
  // These numbers start again at 100, right after the rows that survived, so the table holds
  // players 0 to 20099 without a gap.
  EXPECT_EQ(import_json_lines(*storage, "bongaro_user", more, testing::test_now()), 20000);
  EXPECT_EQ(index_schema(db), schema);
  Query q;
  q.class_name = "bongaro_user";
  q.where = parse_where(R"({"day4":123})");
  q.order = parse_order("-score4");
  q.limit = 10;
  EXPECT_NE(storage->explain(q).find("objects_by_day4_score4"), std::string::npos) << storage->explain(q);
  // Of 20100 players 6700 divide by 3, which leaves 13400.
  EXPECT_EQ(storage->count(q), 20100 - (20100 + 2) / 3);
}

// The journal mode the file is left in, as a new connection finds it.
std::string journal_mode(const std::filesystem::path& db) {
  sqlite3* c = nullptr;
  std::string mode;
  // WAL mode is recorded in the database file itself, so a connection opened afresh reports it
  // without having set it.
  if (sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(c, "PRAGMA journal_mode", -1, &s, nullptr);
    if (s != nullptr && sqlite3_step(s) == SQLITE_ROW) mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
  }
  sqlite3_close(c);
  return mode;
}

using server::testing::FailingAfter;

// Checks the plan as well as the count, so a caller learns both that the index exists and that it
// is used. The limit does not bound the result.
std::int64_t day4_123_count(SqliteStorage& storage) {
  Query q;
  q.class_name = "bongaro_user";
  q.where = parse_where(R"({"day4":123})");
  q.order = parse_order("-score4");
  q.limit = 10;
  EXPECT_NE(storage.explain(q).find("objects_by_day4_score4"), std::string::npos) << storage.explain(q);
  return storage.count(q);
}

// The import command's load, which leaves WAL for the rollback journal and commits the rows
// before building the member indexes: WAL again whichever way it ends, and all rows or none.
TEST(RecordImport, ALoadWithTheFileAloneEndsInWalAndStoresAllOrNothing) {
  struct Case {
    const char* what;
    std::string text;
    bool read_fails;
    const char* error;  // the start of the message; null when the load succeeds
  };
  const Case cases[] = {
      {"a good file", player_lines(100, 25000), false, nullptr},
      {"a bad line early", player_lines(100, 5) + "[1]\n" + player_lines(105, 25000), false, "line 6: "},
      {"a bad line after the indexes were set aside", player_lines(100, 25000) + "{\"name\":\n", false, "line 25001: "},
      {"a read failure", player_lines(100, 25000), true, "reading failed after line "},
  };
  // Every case runs in both journal modes, each time with a new folder, so no run inherits the
  // file of another.
  for (const bool rollback_journal : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (rollback_journal ? ", rollback journal" : ", WAL"));
      TempDir dir;
      const auto db = dir.path() / "db.sqlite3";
      SqliteStorage storage(db, SqliteOptions{.indexes = default_sqlite_indexes()});
      {
        std::istringstream lines(player_lines(0, 100));
        ASSERT_EQ(import_json_lines(storage, "bongaro_user", lines, testing::test_now()), 100);
      }
      const auto schema = index_schema(db);
      std::istringstream text(c.text);
      // Both streams are built from the same text and the flag picks one. The buffer is declared
      // before the stream that points to it, so it outlives that stream.
      FailingAfter failing(c.text);
      std::istream failing_in(&failing);
      std::istream& in = c.read_fails ? failing_in : text;
      try {
        const auto n = import_json_lines(storage.begin_sole_bulk_load({.rollback_journal = rollback_journal}),
                                         "bongaro_user", in, testing::test_now());
        EXPECT_EQ(c.error, nullptr) << "imported " << n;
      } catch (const std::runtime_error& e) {
        // This has to be an ASSERT: the next line searches for c.error, which must not be null.
        ASSERT_NE(c.error, nullptr) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
      }
      EXPECT_EQ(journal_mode(db), "wal");
      EXPECT_EQ(index_schema(db), schema);
      // A failed load leaves the 100 players stored beforehand. A good one gives 25100, of which
      // 8367 divide by 3, so 16733 have day4 123; with 100 players it is 66.
      const std::int64_t total = c.error == nullptr ? 25100 : 100;
      EXPECT_EQ(storage.class_counts().at("bongaro_user"), total);
      EXPECT_EQ(day4_123_count(storage), total - (total + 2) / 3);
      // The same storage object goes on writing, in WAL.
      std::istringstream more(player_lines(30000, 10));
      EXPECT_EQ(import_json_lines(storage, "bongaro_user", more, testing::test_now()), 10);
      EXPECT_EQ(journal_mode(db), "wal");
    }
  }
}

// Rows committed without their member indexes (the import stopped between its two
// transactions): opening the storage builds them again, and queries answer as before.
TEST(RecordImport, OpeningAFileWithoutItsMemberIndexesBuildsThemAgain) {
  TempDir dir;
  const auto db = dir.path() / "db.sqlite3";
  std::vector<std::pair<std::string, std::string>> schema;
  {
    // The inner scope closes this storage before another connection drops its indexes.
    SqliteStorage storage(db, SqliteOptions{.indexes = default_sqlite_indexes()});
    std::istringstream lines(player_lines(0, 3000));
    ASSERT_EQ(import_json_lines(storage, "bongaro_user", lines, testing::test_now()), 3000);
    schema = index_schema(db);
  }
  sqlite3* c = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &c), SQLITE_OK);
  for (const auto& [name, sql] : schema) {
    // The date index shares the prefix but is not a member index, so it is left in place. With the
    // index of the unique ids it makes up the 2 that remain.
    if (name.rfind("objects_by_", 0) == 0 && name != "objects_by_create_date") {
      EXPECT_EQ(sqlite3_exec(c, ("DROP INDEX " + name).c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << name;
    }
  }
  sqlite3_close(c);
  ASSERT_EQ(index_schema(db).size(), 2u);

  SqliteStorage storage(db, SqliteOptions{.indexes = default_sqlite_indexes()});
  // Nothing has been written or queried since the drop, so opening alone must have restored the
  // indexes, with the same CREATE text.
  EXPECT_EQ(index_schema(db), schema);
  // Of players 0 to 2999, 1000 divide by 3 and have day4 116.
  EXPECT_EQ(day4_123_count(storage), 2000);
  Query q;
  q.class_name = "bongaro_user";
  q.where = parse_where(R"({"name":"p42"})");
  q.order = parse_order("name");
  EXPECT_NE(storage.explain(q).find("objects_by_name"), std::string::npos) << storage.explain(q);
  EXPECT_EQ(storage.count(q), 1);
}

TEST(RecordImport, TheCommandRefusesAFolderInUse) {
  TempDir dir;
  const auto data = dir.path() / "data";
  const auto file = dir.path() / "records.jsonl";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the command reads it.
  std::ofstream(file) << "{\"name\":\"x\"}\n{\"name\":\"y\"}\n";
  const auto command = parse_command_line({"import", "--class", "player", file.string(), "--data-dir", data.string()}, nullptr);
  {
    // The server holds the data folder until this block ends. Port 0 lets the system choose a free
    // port, so parallel tests do not collide.
    ServerOptions o;
    o.data_dir = data;
    o.plain_http = true;
    o.port = 0;
    Server running(o);
    std::ostringstream out;
    EXPECT_THROW(run_import(command, out), std::runtime_error);
  }
  std::ostringstream out;
  // The very same command succeeds once the server is gone. The total of 2 in the stats below
  // shows that the refused run stored nothing.
  EXPECT_EQ(run_import(command, out), 0);
  EXPECT_EQ(out.str().rfind("imported 2 records into player in ", 0), 0u) << out.str();
  std::ostringstream stats;
  run_stats(parse_command_line({"stats", "--data-dir", data.string()}, nullptr), stats);
  EXPECT_EQ(stats.str(), "player\t2\ntotal\t2\n");
}

}  // namespace
}  // namespace server
