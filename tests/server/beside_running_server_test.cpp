// The operator's commands and other readers beside a running server, which then dies without
// warning: nothing it acknowledged may be lost, and nobody may take its log away.

#include "server/store/sqlite_storage.h"
#include "tests/server/server_process.h"
#include "tests/server/support.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <sstream>
#include <mutex>

namespace server {
namespace {

using testing::run_server_command;
using testing::ServerProcess;
using testing::TempDir;

// Gives 0 when the file cannot be read, so a check against 0 also proves the file is there.
// Comparing inodes notices a file that was deleted and made again under the same name, which a
// test for existence would miss.
ino_t inode_of(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A missing file gives 0, which fails a comparison with 0600 just as a wrong mode does. The mask
// keeps the set-id and sticky bits too, so a stray one of those is also noticed.
unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What the sqlite3 shell or a backup tool does: opens the file, reads, closes. As the last
// connection it would fold the log into the database and delete it, were the server's locks gone.
std::int64_t count_with_another_reader(const std::filesystem::path& db) {
  sqlite3* c = nullptr;
  // Stays -1 if opening, preparing or stepping fails, so a caller that expects at least one row
  // sees the failure.
  std::int64_t n = -1;
  if (sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    // Waits up to five seconds for a lock held by the server or a command instead of failing at
    // once.
    sqlite3_busy_timeout(c, 5000);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(c, "SELECT count(*) FROM objects", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
      n = sqlite3_column_int64(s, 0);
    }
    // The statement has to go before the connection: sqlite3_close refuses to close while one is
    // still open. Finalizing a null statement does nothing, so a failed prepare needs no branch.
    sqlite3_finalize(s);
  }
  // Needed even after a failed open, since SQLite usually hands back a connection object then too.
  sqlite3_close(c);
  return n;
}

// One thread keeps creating records while commands and a foreign reader come and go, then the
// server is killed. Each id the server had handed out must be found after a restart, and the log
// must keep its inode all along.
TEST(BesideARunningServer, CommandsAndReadersLoseNoAcknowledgedWriteWhenTheServerIsKilled) {
  TempDir scratch;
  const auto data = scratch.path() / "data";
  const auto db = data / "bongaro.sqlite3";
  const auto wal = data / "bongaro.sqlite3-wal";
  std::vector<std::string> acknowledged;
  {
    ServerProcess server(data, scratch.path());
    // One record before the loop makes sure that the log exists, that stats has a line for class c
    // and that the reader counts at least 1.
    ASSERT_FALSE(server.create("c", {{"name", "n"}, {"i", -1}}).empty());
    const ino_t log = inode_of(wal);
    ASSERT_NE(log, 0u) << "the server writes through its log";
    for (const char* file : {"bongaro.sqlite3", "bongaro.sqlite3-wal", "bongaro.sqlite3-shm", "ads/stats.sqlite3"}) {
      EXPECT_EQ(mode_of(data / file), 0600u) << file;
    }

    std::mutex mutex;
    std::atomic<bool> stop{false};
    // Until the join below, the checks are EXPECT and not ASSERT: a failed ASSERT would return
    // from the test with the thread still running, and destroying a joinable std::thread ends the
    // process.
    std::thread writer([&] {
      for (int i = 0; !stop; ++i) {
        auto id = server.create("c", {{"name", "n"}, {"i", i}});
        // Without an id the create was not acknowledged, so the server owes nothing for it.
        if (id.empty()) continue;
        std::lock_guard lock(mutex);
        acknowledged.push_back(std::move(id));
      }
    });
    for (int round = 0; round < 10; ++round) {
      const auto stats = run_server_command({"stats", "--data-dir", data.string()}, scratch.path());
      EXPECT_EQ(stats.status, 0) << stats.err;
      EXPECT_NE(stats.out.find("c\t"), std::string::npos) << stats.out;
      // Even rounds switch the mask on and odd ones off, so the command has something to ask for
      // in each round, whether or not a record bears the name.
      const auto mask = run_server_command({"mask", "n", round % 2 ? "off" : "on", "--data-dir", data.string()},
                                           scratch.path());
      EXPECT_EQ(mask.status, 0) << mask.err;
      EXPECT_GE(count_with_another_reader(db), 1);
      EXPECT_EQ(inode_of(wal), log) << "round " << round << ": the server's log was deleted under it";
    }
    // A few more writes after the last command, which a folded log would lose.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The writer is stopped and joined before the kill, so the list is complete and no create is
    // cut off halfway by it.
    stop = true;
    writer.join();
    EXPECT_EQ(inode_of(wal), log);
    server.kill_hard();
  }
  // Guards against an empty success: with hardly any writes, finding none missing would prove
  // little.
  ASSERT_GT(acknowledged.size(), 10u);

  // A restart opens what the killed server left.
  ServerProcess again(data, scratch.path());
  std::size_t missing = 0;
  for (const auto& id : acknowledged) {
    auto r = again.request("GET", "/2013-09-01/classes/c/" + id);
    // No response at all counts as missing, just like a status other than 200.
    if (!r || r->status != 200) ++missing;
  }
  EXPECT_EQ(missing, 0u) << "of " << acknowledged.size() << " acknowledged writes";
}

// Any failure becomes a JSON null. Indexing such a temporary by key gives null again, so a
// comparison on it fails as an ordinary expectation instead of throwing.
nlohmann::json get_json(const ServerProcess& server, const std::string& target) {
  auto r = server.request("GET", target);
  if (!r || r->status != 200) return nullptr;
  return nlohmann::json::parse(r->body);
}

// The ranking of festival day 5, as the game asks for it: answered from the server's memory
// once it has been asked twice.
const char* kRanking = "/2013-09-01/classes/bongaro_user?count=1&limit=10&order=-score5&where=%7B%22day5%22%3A5%7D";

// The commands run against a live server and their results are compared with what the server
// itself answers. The order matters: the ranking is asked for before the mask, so that an answer
// already held in memory has to change.
TEST(BesideARunningServer, MaskStatsExportAndBackupGoThroughItAndItServesTheChangeAtOnce) {
  TempDir scratch;
  const auto data = scratch.path() / "data";
  ServerProcess server(data, scratch.path());
  EXPECT_EQ(mode_of(data / "control.sock") & 0777, 0600u);
  // Scores are 0, 10 and 20, and the record in the middle is the villain.
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(server.create("bongaro_user", {{"name", i == 1 ? "villain" : "p" + std::to_string(i)},
                                                {"day5", 5}, {"score5", 10 * i}}).empty());
  }
  // Three times, so that the last answer is one that comes from memory.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(get_json(server, kRanking)["count"], 3);

  const auto mask = run_server_command({"mask", "villain", "on", "--data-dir", data.string()}, scratch.path());
  EXPECT_EQ(mask.status, 0) << mask.err;
  EXPECT_EQ(mask.out, "mask on: 1 record named \"villain\"\n");
  const auto ranking = get_json(server, kRanking);
  ASSERT_EQ(ranking["results"].size(), 3u);
  // A record without the member counts as 0, so only the villain may show 1.
  for (const auto& o : ranking["results"]) EXPECT_EQ(o.value("mask", 0), o["name"] == "villain" ? 1 : 0) << o;

  const auto stats = run_server_command({"stats", "--data-dir", data.string()}, scratch.path());
  EXPECT_EQ(stats.status, 0) << stats.err;
  EXPECT_EQ(stats.out, "bongaro_user\t3\ntotal\t3\n");

  const auto file = scratch.path() / "users.jsonl";
  const auto exported = run_server_command({"export", "--class", "bongaro_user", file.string(), "--data-dir", data.string()},
                                           scratch.path());
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, "exported 3 records of bongaro_user to " + file.string() + "\n");
  const auto to_stdout = run_server_command({"export", "--class", "bongaro_user", "--data-dir", data.string()}, scratch.path());
  // With no file named, the records go to standard output and the summary to standard error, so
  // the output can be piped and matches the exported file byte for byte.
  EXPECT_EQ(to_stdout.out, testing::read_text(file));
  EXPECT_EQ(to_stdout.err, "exported 3 records of bongaro_user\n");
  std::istringstream lines(to_stdout.out);
  int n = 0;
  for (std::string line; std::getline(lines, line); ++n) {
    const auto o = nlohmann::json::parse(line);
    // Each line has to stand alone as JSON and equal the object the server returns for the same
    // id.
    EXPECT_EQ(get_json(server, "/2013-09-01/classes/bongaro_user/" + o["objectId"].get<std::string>()), o);
  }
  EXPECT_EQ(n, 3);

  const auto copy = scratch.path() / "copy.sqlite3";
  const auto backup = run_server_command({"backup", copy.string(), "--data-dir", data.string()}, scratch.path());
  EXPECT_EQ(backup.status, 0) << backup.err;
  // Finding the text at position 0 is a test for a prefix; the rest of the line is left open.
  EXPECT_EQ(backup.out.rfind("backed up ", 0), 0u) << backup.out;
  EXPECT_EQ(mode_of(copy), 0600u);
  // The copy is opened as a storage of its own. at() throws if the class is absent, which also
  // fails the test.
  EXPECT_EQ(SqliteStorage(copy).class_counts().at("bongaro_user"), 3);

  // A refused request is a failure with the server's reason.
  const auto unknown = run_server_command({"export", "--class", "nothing_here", "--data-dir", data.string()}, scratch.path());
  // A class with no records is not an error for export: the status is 0 and the count is 0.
  EXPECT_EQ(unknown.status, 0);
  EXPECT_EQ(unknown.err, "exported 0 records of nothing_here\n");
}

TEST(BesideARunningServer, WithoutAServerTheCommandsWorkOnTheFilesAndAStaleSocketIsReplaced) {
  TempDir scratch;
  const auto data = scratch.path() / "data";
  std::string export_through_server;
  {
    ServerProcess server(data, scratch.path());
    ASSERT_FALSE(server.create("bongaro_user", {{"name", "villain"}, {"day5", 5}, {"score5", 1}}).empty());
    // Kept from the live server, to be compared below with what the same command prints once the
    // server is gone.
    export_through_server =
        run_server_command({"export", "--class", "bongaro_user", "--data-dir", data.string()}, scratch.path()).out;
    server.kill_hard();
  }
  ASSERT_TRUE(std::filesystem::exists(data / "control.sock")) << "a crash leaves its socket";

  const auto exported = run_server_command({"export", "--class", "bongaro_user", "--data-dir", data.string()}, scratch.path());
  EXPECT_EQ(exported.status, 0) << exported.err;
  // The same text whether the records came through the server or straight from the files.
  EXPECT_EQ(exported.out, export_through_server);
  const auto mask = run_server_command({"mask", "villain", "on", "--data-dir", data.string()}, scratch.path());
  EXPECT_EQ(mask.status, 0) << mask.err;
  EXPECT_EQ(mask.out, "mask on: 1 record named \"villain\"\n");
  const auto stats = run_server_command({"stats", "--data-dir", data.string()}, scratch.path());
  EXPECT_EQ(stats.out, "bongaro_user\t1\ntotal\t1\n");
  const auto copy = scratch.path() / "copy.sqlite3";
  EXPECT_EQ(run_server_command({"backup", copy.string(), "--data-dir", data.string()}, scratch.path()).status, 0);
  EXPECT_EQ(SqliteStorage(copy).class_counts().at("bongaro_user"), 1);

  ServerProcess again(data, scratch.path());
  EXPECT_EQ(mode_of(data / "control.sock") & 0777, 0600u);
  // The mask was set while no server ran, so the new one must have read it from the database.
  EXPECT_EQ(get_json(again, kRanking)["results"][0]["mask"], 1);
  // The new server is answering on the path where the dead one's socket lay.
  EXPECT_EQ(run_server_command({"stats", "--data-dir", data.string()}, scratch.path()).out, "bongaro_user\t1\ntotal\t1\n");
  // No folder: as before, the command says so.
  const auto none = run_server_command({"stats", "--data-dir", (scratch.path() / "none").string()}, scratch.path());
  EXPECT_EQ(none.status, 1);
  // Both streams are joined, so the test does not fix which of them carries the message.
  EXPECT_NE((none.out + none.err).find("no database in"), std::string::npos) << none.out << none.err;
}

// Writes go on before, during and after a backup. Only those acknowledged before it began must be
// in the copy; later ones may or may not be, so they serve just to show that writing continued.
TEST(BesideARunningServer, ABackupUnderWritesHoldsEveryWriteAcknowledgedBeforeItAndRestores) {
  TempDir scratch;
  const auto data = scratch.path() / "data";
  {
    // Enough records that the copy takes a while.
    const auto file = scratch.path() / "many.jsonl";
    std::ofstream lines(file);
    for (int i = 0; i < 60000; ++i) lines << R"({"name":"p)" << i << R"(","day5":5,"score5":)" << i << "}\n";
    // Closed explicitly so that the buffered lines are on file before another process imports
    // them.
    lines.close();
    const auto imported =
        run_server_command({"import", "--class", "bongaro_user", file.string(), "--data-dir", data.string()}, scratch.path());
    ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
  }
  ServerProcess server(data, scratch.path());
  std::mutex mutex;
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> acknowledged;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      auto id = server.create("c", {{"i", i}});
      if (id.empty()) continue;
      std::lock_guard lock(mutex);
      // The time is taken after create returns, so a stamp earlier than the backup's start proves
      // the acknowledgement came earlier too.
      acknowledged.emplace_back(std::move(id), std::chrono::steady_clock::now());
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto copy = scratch.path() / "copy.sqlite3";
  const auto began = std::chrono::steady_clock::now();
  const auto backup = run_server_command({"backup", copy.string(), "--data-dir", data.string()}, scratch.path());
  const auto ended = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stop = true;
  writer.join();
  ASSERT_EQ(backup.status, 0) << backup.out << backup.err;

  std::vector<std::string> before;
  std::size_t during = 0;
  for (const auto& [id, when] : acknowledged) {
    if (when < began) before.push_back(id);
    // At least one such write shows that the backup did not hold up writers for its whole length.
    during += when > began && when < ended;
  }
  EXPECT_GT(during, 0u) << "no write was acknowledged during a backup of "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(ended - began).count() << " ms";
  ASSERT_FALSE(before.empty());

  // Restored as --help says: in place of the database of a stopped server's folder.
  const auto restored = scratch.path() / "restored";
  std::filesystem::create_directories(restored);
  std::filesystem::permissions(restored, std::filesystem::perms::owner_all);
  // Only this one file is copied, with no log beside it, so the backup must be complete in itself.
  std::filesystem::copy_file(copy, restored / "bongaro.sqlite3");
  {
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open_v2((restored / "bongaro.sqlite3").c_str(), &c, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c, "PRAGMA integrity_check", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
    sqlite3_finalize(s);
    sqlite3_close(c);
  }
  ServerProcess from_copy(restored, scratch.path());
  std::size_t missing = 0;
  // get_json gives null for a failed request, and the bool adds 1 for each of those.
  for (const auto& id : before) missing += get_json(from_copy, "/2013-09-01/classes/c/" + id).is_null();
  EXPECT_EQ(missing, 0u) << "of " << before.size() << " writes acknowledged before the backup";
  // The count covers the matching records, not the 10 the limit lets through.
  EXPECT_EQ(get_json(from_copy, kRanking)["count"], 60000);  // the records imported before
}

}  // namespace
}  // namespace server
