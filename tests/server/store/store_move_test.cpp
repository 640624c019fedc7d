// Moving a store from SQLite to PostgreSQL: export, then import with COPY. The objects keep
// their ids, dates and acl, and every query answers alike on both.

#include "server/cli.h"
#include "server/data/data_store.h"
#include "server/store/postgres_storage.h"
#include "server/server_options.h"
#include "server/store/sqlite_storage.h"
#include "tests/server/support.h"

#include <libpq-fe.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace server {
namespace {

using nlohmann::json;
using testing::TempDir;

// Binary mode keeps line endings as they are, so two exports can be compared byte for byte. A file
// that cannot be opened reads as empty text.
std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class StoreMove : public testing::SharedPostgres {
 protected:
  // A store of players written as the server writes them: some updated later, one masked, acl
  // of every kind, dates a second apart.
  void write_sqlite_store() {
    // Each reading of the store's clock moves t on by a second. The lambda holds t by reference,
    // so t must be declared before the store and outlive it.
    auto t = testing::test_now();
    DataStore store(std::make_shared<SqliteStorage>(database_file(data_), SqliteOptions{.indexes = default_sqlite_indexes()}),
                    DataStoreOptions{default_rank_pairs(), 256, [&t] { return t += std::chrono::seconds(1); }});
    for (int i = 0; i < 40; ++i) {
      // Players 0, 10, 20 and 30 share the name twin, and scores repeat from 0 to 6, so sorting by
      // either meets ties. Every fourth player later gets a score of 100 or more.
      json members = {{"name", i % 10 == 0 ? "twin" : "p" + std::to_string(i)}, {"day5", 5 + i % 2}, {"score5", i % 7}};
      if (i % 3 == 0) members["acl"] = {{"*", {{"read", true}}}, {"user" + std::to_string(i), {{"write", true}}}};
      const auto created = store.create("bongaro_user", members);
      if (i % 4 == 0) store.update("bongaro_user", created.object_id, {{"score5", 100 + i}});
    }
    store.set_member_where("bongaro_user", "name", "twin", "mask", 1);
    // Tab, backslash and newline all have a meaning in the text format of COPY, so this value
    // survives only if they are escaped on the way in.
    store.create("notes", {{"text", "tab\there, backslash \\ and \"quotes\"\nnewline"}});
  }

  std::string export_class(const std::string& class_name) {
    const auto file = dir_.path() / (class_name + ".jsonl");
    std::ostringstream out, summary;
    EXPECT_EQ(run_export(parse_command_line({"export", "--class", class_name, file.string(), "--data-dir", data_.string()},
                                            nullptr),
                         out, summary),
              0);
    return file.string();
  }

  // Turns a throw into the result 1, so callers compare one number for success and failure. The
  // message is lost unless the caller passes a string for it.
  int import_into_postgres(const std::string& class_name, const std::string& file, std::string* error = nullptr) {
    std::ostringstream out;
    try {
      return run_import(parse_command_line({"import", "--class", class_name, file, "--storage", conninfo_}, nullptr), out);
    } catch (const std::runtime_error& e) {
      if (error != nullptr) *error = e.what();
      return 1;
    }
  }

  std::vector<std::string> index_names() const {
    std::vector<std::string> names;
    PGconn* c = PQconnectdb(conninfo_.c_str());
    // Sorting by name lets two lists be compared directly. A failed query has no rows and gives an
    // empty list, which the caller rules out by asking for more than 10 names.
    PGresult* r = PQexec(c, "SELECT indexname FROM pg_indexes WHERE tablename = 'objects' ORDER BY indexname");
    for (int i = 0; i < PQntuples(r); ++i) names.emplace_back(PQgetvalue(r, i, 0));
    PQclear(r);
    PQfinish(c);
    return names;
  }

  TempDir dir_;
  // Built from dir_, so it has to stay declared after it: members are initialized in order of
  // declaration.
  std::filesystem::path data_ = dir_.path() / "data";
};

TEST_F(StoreMove, ExportThenImportKeepsEveryObjectAndAnswersAlike) {
  std::filesystem::create_directories(data_);
  write_sqlite_store();
  // A server already following the database counts the imported objects too.
  auto following = open_store();
  const auto indexes_before = index_names();
  ASSERT_GT(indexes_before.size(), 10u);
  const auto exported = export_class("bongaro_user");
  ASSERT_EQ(import_into_postgres("bongaro_user", exported), 0);
  ASSERT_EQ(import_into_postgres("notes", export_class("notes")), 0);

  SqliteStorage sqlite(database_file(data_), SqliteOptions{.indexes = default_sqlite_indexes()});
  PostgresStorage postgres(PostgresOptions{conninfo_, default_sqlite_indexes()});
  EXPECT_EQ(postgres.class_counts(), sqlite.class_counts());
  EXPECT_EQ(index_names(), indexes_before) << "the load into the empty table builds its indexes again";
  // And back out of PostgreSQL: the very same lines.
  const auto again = dir_.path() / "again.jsonl";
  std::ostringstream out, summary;
  ASSERT_EQ(run_export(parse_command_line({"export", "--class", "bongaro_user", again.string(), "--storage", conninfo_},
                                          nullptr),
                       out, summary),
            0);
  EXPECT_EQ(out.str(), "exported 40 records of bongaro_user to " + again.string() + "\n");
  // Equal bytes mean the order of the lines and the text of each object also survive the round
  // trip, not just the values.
  EXPECT_EQ(read_file(again), read_file(exported));
  for (const char* class_name : {"bongaro_user", "notes"}) {
    Query all;
    all.class_name = class_name;
    // Set well above the 40 players, so that find returns the whole class and no object goes
    // unchecked.
    all.limit = 1000;
    for (const auto& o : sqlite.find(all)) {
      const auto moved = postgres.get(class_name, o.object_id);
      ASSERT_TRUE(moved) << o.object_id;
      EXPECT_EQ(moved->create_date, o.create_date);
      EXPECT_EQ(moved->update_date, o.update_date);
      EXPECT_EQ(json::parse(moved->members), json::parse(o.members));
    }
  }

  // Both stores are opened after the import, so they start from the finished data.
  DataStore from(std::make_shared<SqliteStorage>(database_file(data_), SqliteOptions{.indexes = default_sqlite_indexes()}));
  DataStore to(std::make_shared<PostgresStorage>(PostgresOptions{conninfo_, default_sqlite_indexes()}));
  const char* wheres[] = {R"({"day5":5})", R"({"day5":6,"score5":{"$gt":3}})", R"({"name":"twin"})", R"({})"};
  const char* orders[] = {"-score5", "createDate", "-updateDate", "name,-score5"};
  // Four conditions by four orders give 16 comparisons of the whole answer text. Skipping 2 and
  // taking 7 cuts through players with equal names or scores, so both sides must break ties in the
  // same way.
  for (const char* where : wheres) {
    for (const char* order : orders) {
      Query q;
      q.class_name = "bongaro_user";
      q.where = parse_where(where);
      q.order = parse_order(order);
      q.count = true;
      q.limit = 7;
      q.skip = 2;
      EXPECT_EQ(to.query_json(q), from.query_json(q)) << where << " " << order;
    }
  }
  // The store opened before the import learns of the new objects with a delay, so the test polls
  // every 20 ms for up to 10 seconds. The check after the loop decides, whether the counts agreed
  // or time ran out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (following->class_counts() != sqlite.class_counts() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(following->class_counts(), sqlite.class_counts());
  Query ranking;
  ranking.class_name = "bongaro_user";
  ranking.where = parse_where(R"({"day5":5})");
  ranking.order = parse_order("-score5");
  EXPECT_EQ(following->query_json(ranking), from.query_json(ranking));
}

TEST_F(StoreMove, AnImportIntoPostgresIsAllOrNothing) {
  const auto file = dir_.path() / "players.jsonl";
  // Seeds the class with the id fixed1, which the first case below then tries to import again.
  std::ofstream(file) << "{\"name\":\"a\",\"score5\":1}\n{\"objectId\":\"fixed1\",\"name\":\"b\"}\n";
  ASSERT_EQ(import_into_postgres("bongaro_user", file.string()), 0);
  PostgresStorage postgres(PostgresOptions{conninfo_, default_sqlite_indexes()});
  ASSERT_EQ(postgres.class_counts().at("bongaro_user"), 2);

  struct Case {
    const char* what;
    std::string lines;
    const char* message;
  };
  // In each case the first line is good by itself and the second spoils the load, so a count still
  // at 2 shows that the first was undone.
  const Case cases[] = {
      {"an id the class holds", "{\"name\":\"c\"}\n{\"objectId\":\"fixed1\",\"name\":\"d\"}\n", "fixed1"},
      {"an id twice", "{\"objectId\":\"twice\"}\n{\"objectId\":\"twice\"}\n", "twice"},
      {"a member the schema refuses", "{\"name\":\"c\"}\n{\"score9\":1}\n", "line 2: score9"},
  };
  for (const auto& c : cases) {
    const auto bad = dir_.path() / "bad.jsonl";
    // Opening the file for writing empties it, so no lines of the previous case remain.
    std::ofstream(bad) << c.lines;
    std::string error;
    EXPECT_EQ(import_into_postgres("bongaro_user", bad.string(), &error), 1) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find("nothing was imported"), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(postgres.class_counts().at("bongaro_user"), 2) << c.what;
  }
}

}  // namespace
}  // namespace server
