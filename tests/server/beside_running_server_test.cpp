// The operator's commands and other readers beside a running server, which then dies without
// warning: nothing it acknowledged may be lost, and nobody may take its log away.

#include "server/sqlite_storage.h"
#include "tests/server/server_process.h"
#include "tests/server/support.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>

namespace server {
namespace {

using testing::run_server_command;
using testing::ServerProcess;
using testing::TempDir;

ino_t inode_of(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// What the sqlite3 shell or a backup tool does: opens the file, reads, closes. As the last
// connection it would fold the log into the database and delete it, were the server's locks gone.
std::int64_t count_with_another_reader(const std::filesystem::path& db) {
  sqlite3* c = nullptr;
  std::int64_t n = -1;
  if (sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(c, 5000);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(c, "SELECT count(*) FROM objects", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
      n = sqlite3_column_int64(s, 0);
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(c);
  return n;
}

TEST(BesideARunningServer, CommandsAndReadersLoseNoAcknowledgedWriteWhenTheServerIsKilled) {
  TempDir scratch;
  const auto data = scratch.path() / "data";
  const auto db = data / "bongaro.sqlite3";
  const auto wal = data / "bongaro.sqlite3-wal";
  std::vector<std::string> acknowledged;
  {
    ServerProcess server(data, scratch.path());
    ASSERT_FALSE(server.create("c", {{"name", "n"}, {"i", -1}}).empty());
    const ino_t log = inode_of(wal);
    ASSERT_NE(log, 0u) << "the server writes through its log";

    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      for (int i = 0; !stop; ++i) {
        auto id = server.create("c", {{"name", "n"}, {"i", i}});
        if (id.empty()) continue;
        std::lock_guard lock(mutex);
        acknowledged.push_back(std::move(id));
      }
    });
    for (int round = 0; round < 10; ++round) {
      const auto stats = run_server_command({"stats", "--data-dir", data.string()}, scratch.path());
      EXPECT_EQ(stats.status, 0) << stats.err;
      EXPECT_NE(stats.out.find("c\t"), std::string::npos) << stats.out;
      const auto mask = run_server_command({"mask", "n", round % 2 ? "off" : "on", "--data-dir", data.string()},
                                           scratch.path());
      EXPECT_EQ(mask.status, 0) << mask.err;
      EXPECT_GE(count_with_another_reader(db), 1);
      EXPECT_EQ(inode_of(wal), log) << "round " << round << ": the server's log was deleted under it";
    }
    // A few more writes after the last command, which a folded log would lose.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    writer.join();
    EXPECT_EQ(inode_of(wal), log);
    server.kill_hard();
  }
  ASSERT_GT(acknowledged.size(), 10u);

  // A restart opens what the killed server left.
  ServerProcess again(data, scratch.path());
  std::size_t missing = 0;
  for (const auto& id : acknowledged) {
    auto r = again.request("GET", "/2013-09-01/classes/c/" + id);
    if (!r || r->status != 200) ++missing;
  }
  EXPECT_EQ(missing, 0u) << "of " << acknowledged.size() << " acknowledged writes";
}

}  // namespace
}  // namespace server
