// Records brought in from JSON lines: all of them, or none when a line is bad.

#include "server/cli.h"
#include "server/record_import.h"
#include "server/server.h"
#include "tests/server/support.h"

#include <fstream>
#include <sstream>

namespace server {
namespace {

using nlohmann::json;
using testing::TempDir;

// Runs JSON lines through import_json_lines into a fresh SQLite file, then reads the storage back
// to see what arrived. Good input gives one object per non-blank line, dated with the time passed
// in; a bad line must throw an error that starts with its line number and leave the storage empty.
// The last test takes the same path through the import and stats commands, on a data folder that a
// Server holds at first and has then released.
TEST(RecordImport, AddsEveryLineAsAnObjectTheServerThenServes) {
  TempDir dir;
  auto storage = std::make_shared<SqliteStorage>(dir.path() / "db.sqlite3");
  // Five lines but three records: the CRLF ending, the empty line, the line of two spaces and the
  // missing final newline must neither count nor fail.
  std::istringstream lines("{\"name\":\"a\",\"day4\":123,\"score4\":10}\r\n\n  \n{\"name\":\"b\",\"acl\":{\"*\":{\"read\":true}}}\n"
                           "{\"name\":\"c\",\"day4\":123,\"score4\":30}");
  EXPECT_EQ(import_json_lines(*storage, "bongaro_user", lines, testing::test_now()), 3);

  DataStore store(storage);
  EXPECT_EQ(store.class_counts().at("bongaro_user"), 3);
  Query q;
  q.class_name = "bongaro_user";
  // Records a and c match, with scores 10 and 30 above 5; b has neither member, so the count is 2.
  q.where = parse_where(R"({"day4":123,"score4":{"$gt":5}})");
  q.count = true;
  q.limit = 0;
  EXPECT_EQ(json::parse(store.query_json(q))["count"], 2);  // the rank index saw them
  Query all;
  all.class_name = "bongaro_user";
  const auto objects = storage->find(all);
  ASSERT_EQ(objects.size(), 3u);
  for (const auto& o : objects) {
    EXPECT_EQ(o.create_date, "2024-05-01T12:00:00.000Z");
    // Only b brought an acl, so a and c must have been given one during the import.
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
      {"a member the server keeps", "{\"objectId\":\"x\"}"},
      {"a bad member name", "{\"a-b\":1}"},
      {"trailing data", "{} {}"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto storage = std::make_shared<SqliteStorage>(dir.path() / "db.sqlite3");
    std::istringstream lines(std::string("{\"name\":\"fine\"}\n") + c.line + "\n{\"name\":\"after\"}\n");
    try {
      import_json_lines(*storage, "bongaro_user", lines, testing::test_now());
      ADD_FAILURE() << c.what << " was imported";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("line 2: ", 0), 0u) << c.what << ": " << e.what();
    }
    EXPECT_TRUE(storage->class_counts().empty()) << c.what;
  }
}

TEST(RecordImport, TheCommandRefusesAFolderInUse) {
  TempDir dir;
  const auto data = dir.path() / "data";
  const auto file = dir.path() / "records.jsonl";
  std::ofstream(file) << "{\"name\":\"x\"}\n{\"name\":\"y\"}\n";
  const auto command = parse_command_line({"import", "--class", "player", file.string(), "--data-dir", data.string()}, nullptr);
  {
    // The block ends the server before the second import, which succeeds with the same command
    // once the folder is free.
    ServerOptions o;
    o.data_dir = data;
    o.plain_http = true;
    o.port = 0;
    Server running(o);
    std::ostringstream out;
    EXPECT_THROW(run_import(command, out), std::runtime_error);
  }
  std::ostringstream out;
  EXPECT_EQ(run_import(command, out), 0);
  EXPECT_EQ(out.str().rfind("imported 2 records into player in ", 0), 0u) << out.str();
  std::ostringstream stats;
  run_stats(parse_command_line({"stats", "--data-dir", data.string()}, nullptr), stats);
  EXPECT_EQ(stats.str(), "player\t2\ntotal\t2\n");
}

}  // namespace
}  // namespace server
