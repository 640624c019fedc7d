/*
 * Checks the preference store kept in an SQLite file: what survives a reload, what happens to
 * files that cannot be used, how locks are respected, and what a killed writer leaves behind. The
 * fixture gives each test its own directory, and the tests reopen the same path to see what is
 * really on disk and not just in memory. Damaged files are faked with raw bytes or SQL, and locked
 * ones with a second SQLite connection. The last test forks a writer that reports its flushes
 * through a pipe.
 */
#include "engine/platform/preference_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>
#include <fstream>
#include <random>

#include "engine/core/log.h"
#include "engine/platform/preference_store.h"
#include "tests/engine/platform/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

class PreferenceFileTest : public ::testing::Test {
 public:
  fs::path store_path() const { return dir_.path() / "preferences.sqlite3"; }
  fs::path bad(int n) const { return dir_.path() / ("preferences.sqlite3.bad-" + std::to_string(n)); }

  // Runs SQL on the store file outside the store, to fake files the store did not write.
  void raw_sql(const std::string& sql) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store_path().c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    // Copied first, because the next line releases SQLite's buffer.
    std::string message = err ? err : "";
    sqlite3_free(err);
    // Closed before the assertion, which would return and leave the connection open.
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
  }

  void write_valid_store(int keys) const {
    auto store = PreferenceStore::open(store_path());
    // Each value is 200 copies of one letter, chosen by its number: key0 holds a's and key1 holds
    // b's. With 400 keys that is 80,000 bytes of text, enough for the file to span many pages.
    for (int i = 0; i < keys; ++i) store->set_string("key" + std::to_string(i), std::string(200, 'a' + i % 26));
    ASSERT_TRUE(store->flush());
  }


 protected:
  bongaro::testing::TempDir dir_;
};

TEST_F(PreferenceFileTest, ValuesKeepTheirTypeAcrossAReload) {
  struct Case {
    std::string key;
    PreferenceStore::Value value;
  };
  const std::vector<Case> cases = {
      {"int_min", std::numeric_limits<int>::min()},
      {"int_max", std::numeric_limits<int>::max()},
      {"int_zero", 0},
      {"float_tenth", 0.1f},
      {"float_negative_zero", -0.0f},
      {"float_inf", std::numeric_limits<float>::infinity()},
      {"float_tiny", std::numeric_limits<float>::denorm_min()},
      {"float_whole", 3.0f},  // must not come back as an int
      {"text_empty", std::string()},
      {"text_japanese", std::string("ゴリラ・ボンガロ祭")},
      {"text_nul", std::string("a\0b", 3)},
      {"text_digits", std::string("42")},  // must not come back as an int
  };
  {
    auto store = PreferenceStore::open(store_path());
    for (const Case& c : cases) {
      // The setter is chosen by the type the value holds, so each entry goes in through the call
      // made for it.
      std::visit([&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, int>) store->set_int(c.key, v);
        else if constexpr (std::is_same_v<T, float>) store->set_float(c.key, v);
        else store->set_string(c.key, v);
      }, c.value);
    }
    // NaN does not compare equal to itself, so it stays out of the table and is checked with isnan
    // at the end.
    store->set_float("float_nan", std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(store->flush());
  }
  // The first store is closed by the end of its block, so these values come from the file.
  auto reloaded = PreferenceStore::open(store_path());
  for (const Case& c : cases) {
    ASSERT_TRUE(reloaded->has_key(c.key)) << c.key;
    const PreferenceStore::Value& got = reloaded->entries().at(c.key);
    // The index tells which type the variant holds: text "42" that came back as the int 42 would
    // fail here.
    ASSERT_EQ(got.index(), c.value.index()) << c.key;
    // -0.0f equals 0.0f in a comparison, so the sign is checked separately. The index check above
    // makes sure the expected value is a float too.
    if (const float* f = std::get_if<float>(&got)) {
      EXPECT_EQ(std::signbit(*f), std::signbit(std::get<float>(c.value))) << c.key;
    }
    EXPECT_EQ(got, c.value) << c.key;
  }
  // The default is a plain number, so a missing key would fail as well.
  EXPECT_TRUE(std::isnan(reloaded->get_float("float_nan", 1.0f)));
}

TEST_F(PreferenceFileTest, OnlyFlushedStateReachesTheFile) {
  auto store = PreferenceStore::open(store_path());
  store->set_int("a", 1);
  store->set_string("b", "x");
  // A second store on the same path knows only what is in the file, and nothing has been flushed
  // yet.
  EXPECT_FALSE(PreferenceStore::open(store_path())->has_key("a"));

  ASSERT_TRUE(store->flush());
  store->set_int("a", 2);  // not flushed
  auto second = PreferenceStore::open(store_path());
  EXPECT_EQ(second->get_int("a"), 1);
  EXPECT_EQ(second->get_string("b"), "x");

  store->delete_key("b");
  ASSERT_TRUE(store->flush());
  EXPECT_FALSE(PreferenceStore::open(store_path())->has_key("b"));

  store->delete_all();
  ASSERT_TRUE(store->flush());
  EXPECT_TRUE(PreferenceStore::open(store_path())->entries().empty());
}

TEST_F(PreferenceFileTest, UnreadableFilesAreMovedAsideAndTheGameStartsFromDefaults) {
  struct Case {
    const char* name;
    std::function<void(const PreferenceFileTest&)> make;
  };
  const std::vector<Case> cases = {
      {"garbage bytes", [](const PreferenceFileTest& t) {
         // The length is given because the text contains a zero byte, where a plain C string would
         // end.
         write_bytes(t.store_path(), std::string("this is not a database\0\x01\x02", 26) + std::string(5000, '\x7f'));
       }},
      {"sqlite header over garbage", [](const PreferenceFileTest& t) {
         write_bytes(t.store_path(), std::string("SQLite format 3\0", 16) + std::string(4080, '\xee'));
       }},
      {"another program's database", [](const PreferenceFileTest& t) {
         // A sound database, but one that holds only somebody else's table.
         t.raw_sql("CREATE TABLE songs(title TEXT); INSERT INTO songs VALUES('x');");
       }},
      {"a newer store version", [](const PreferenceFileTest& t) {
         t.write_valid_store(3);
         t.raw_sql("PRAGMA user_version=2;");
       }},
      {"our id without the table", [](const PreferenceFileTest& t) {
         t.raw_sql("PRAGMA application_id=1111969618; PRAGMA user_version=1; CREATE TABLE other(x);");
       }},
      {"a value not matching its type", [](const PreferenceFileTest& t) {
         t.write_valid_store(3);
         // key1 holds text, which does not fit type 0; the next case pairs that type with a
         // number.
         t.raw_sql("UPDATE prefs SET type=0 WHERE key='key1';");
       }},
      {"an int beyond 32 bits", [](const PreferenceFileTest& t) {
         t.write_valid_store(1);
         // 4294967296 is 2^32, while an int ends at 2147483647; cut to 32 bits it would turn into
         // 0.
         t.raw_sql("INSERT INTO prefs VALUES('big', 0, 4294967296);");
       }},
      {"a truncated file", [](const PreferenceFileTest& t) {
         t.write_valid_store(400);
         fs::resize_file(t.store_path(), fs::file_size(t.store_path()) / 2);
       }},
      {"a file cut inside its header", [](const PreferenceFileTest& t) {
         t.write_valid_store(3);
         // An SQLite header is 100 bytes long, so 60 bytes do not even hold that.
         fs::resize_file(t.store_path(), 60);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts with an empty directory, so the file moved aside is number 1 each time.
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    c.make(*this);
    // With no log beside it, the main file holds everything, and the bytes read next are the whole
    // original.
    ASSERT_FALSE(fs::exists(dir_.path() / "preferences.sqlite3-wal"));
    const std::string original = read_bytes(store_path());

    // Set up before the file is opened, since the line it looks for is logged during opening or
    // loading.
    log::Capture capture;
    auto backend = std::make_unique<PreferenceFile>(store_path());
    // The store takes over the backend below; this pointer stays valid for as long as the store
    // lives.
    PreferenceFile* file = backend.get();
    PreferenceStore store(std::move(backend));

    EXPECT_TRUE(store.entries().empty());
    ASSERT_TRUE(file->moved_to().has_value());
    EXPECT_EQ(*file->moved_to(), bad(1));
    // Compared inside EXPECT_TRUE, so a failure does not print thousands of raw bytes.
    EXPECT_TRUE(read_bytes(bad(1)) == original) << "the moved file differs from the original";
    EXPECT_TRUE(capture.contains("moved it to")) << "no log line about the moved file";

    // The fresh file in its place works.
    store.set_int("after", 7);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(PreferenceStore::open(store_path())->get_int("after"), 7);
  }
}

TEST_F(PreferenceFileTest, ASecondBadFileNeverReplacesTheFirst) {
  write_bytes(store_path(), "first bad file, long enough to be looked at by SQLite.............................");
  // Opening is enough to move the file aside; the temporary store is gone by the end of this
  // statement.
  PreferenceStore::open(store_path());
  write_bytes(store_path(), "second bad file, also long enough to be looked at by SQLite........................");
  // A log left beside the second file goes with it, not into the fresh store.
  write_bytes(dir_.path() / "preferences.sqlite3-wal", "stale log");
  auto store = PreferenceStore::open(store_path());

  EXPECT_EQ(read_bytes(bad(1)).substr(0, 15), "first bad file,");
  EXPECT_EQ(read_bytes(bad(2)).substr(0, 16), "second bad file,");
  // The log takes the new name of its database plus -wal, so the two still belong together.
  EXPECT_EQ(read_bytes(dir_.path() / "preferences.sqlite3.bad-2-wal"), "stale log");
  EXPECT_TRUE(store->entries().empty());
  store->set_int("x", 1);
  EXPECT_TRUE(store->flush());
}

TEST_F(PreferenceFileTest, ALockedFileIsLeftAloneAndFlushReportsFailure) {
  // A failed ASSERT inside the helper only leaves the helper; this macro stops the test as well.
  ASSERT_NO_FATAL_FAILURE(write_valid_store(2));
  const std::string original = read_bytes(store_path());
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(store_path().c_str(), &holder), SQLITE_OK);
  // In WAL mode BEGIN EXCLUSIVE alone would still let others read, so the exclusive locking mode
  // is needed to keep the store out altogether.
  ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);

  log::Capture capture;
  auto store = PreferenceStore::open(store_path());
  // A locked file does not stop the store from opening: it starts empty, and the failure shows at
  // the flush.
  EXPECT_TRUE(store->entries().empty());
  store->set_int("x", 1);
  EXPECT_FALSE(store->flush());
  EXPECT_TRUE(capture.contains("nothing saved"));
  // Being locked is not being damaged, so the file must not be moved aside.
  EXPECT_FALSE(fs::exists(bad(1)));

  sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  store.reset();
  // key1 was written as 200 times 'a' + 1, so finding the b's shows that the old contents outlived
  // the failed flush.
  EXPECT_EQ(PreferenceStore::open(store_path())->get_string("key1"), std::string(200, 'b'));
}

// The listener is what copies the file to lasting storage elsewhere (a browser page's IndexedDB):
// it must run once per flush that reached the file, after the file holds it, and never for a
// flush that failed or had no file to reach.
TEST_F(PreferenceFileTest, TheSavedListenerHearsOnlyFlushesThatReachedTheFile) {
  auto store = PreferenceStore::open(store_path());
  std::vector<int> seen;  // the value of "a" in the file, read by each call
  // The listener opens a store of its own, so it sees the file and not the memory of the store
  // that is flushing. Had it run before the commit, the list would begin with -1.
  store->set_on_saved([&] { seen.push_back(PreferenceStore::open(store_path())->get_int("a", -1)); });
  store->set_int("a", 1);
  ASSERT_TRUE(store->flush());
  store->set_int("a", 2);
  ASSERT_TRUE(store->flush());
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  store.reset();  // its own locks would keep the holder below out

  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(store_path().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    log::Capture capture;
    auto locked_out = PreferenceStore::open(store_path());
    int calls = 0;
    locked_out->set_on_saved([&] { ++calls; });
    locked_out->set_int("a", 3);
    EXPECT_FALSE(locked_out->flush());
    EXPECT_EQ(calls, 0) << "a failed flush has nothing new to copy";
  }
  sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  PreferenceStore in_memory;
  int memory_calls = 0;
  in_memory.set_on_saved([&] { ++memory_calls; });
  in_memory.set_int("a", 4);
  // Without a file the flush still succeeds, so its result alone does not tell whether anything
  // was saved.
  EXPECT_TRUE(in_memory.flush());
  EXPECT_EQ(memory_calls, 0) << "no file behind the store";
}

// The POSIX locks this process holds on a file, as the kernel lists them.
int locks_held_on(const fs::path& file) {
  struct stat st {};
  // -1 differs from "no locks", and it fails the check for at least one lock below.
  if (::stat(file.c_str(), &st) != 0) return -1;
  // The spaces around the number keep process 12 from matching 123 or 512.
  const std::string pid = " " + std::to_string(::getpid()) + " ";
  // In /proc/locks the inode follows the device numbers after a colon and ends with a space, so a
  // longer number does not match.
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  int n = 0;
  for (std::string line; std::getline(locks, line);) {
    // The condition counts as 0 or 1, so n grows by one for each line that meets all three tests.
    n += line.find(" POSIX ") != std::string::npos && line.find(pid) != std::string::npos &&
         line.find(inode) != std::string::npos;
  }
  return n;
}

// Reading the store (a --dump-prefs look, a second load) while it is open must keep the open
// store's locks: closing any descriptor of the file drops them, and another process would then
// take itself for the last user and fold and delete the log the open store still writes to.
TEST_F(PreferenceFileTest, ALookBesideTheOpenStoreKeepsItsLocks) {
  auto store = PreferenceStore::open(store_path());
  store->set_int("x", 1);
  ASSERT_TRUE(store->flush());
  // Counted after the flush and used as the baseline: the looks below must leave exactly this
  // many.
  const int held = locks_held_on(store_path());
  ASSERT_GE(held, 1) << "an open store in WAL mode holds a shared lock on its file";
  std::string why;
  ASSERT_TRUE(PreferenceFile::inspect(store_path(), why)) << why;
  EXPECT_EQ(locks_held_on(store_path()), held) << "after a look";
  {
    PreferenceFile second(store_path());
    EXPECT_EQ(std::get<int>(second.load().at("x")), 1);
    // The result is dropped on purpose; what matters is the closing of a descriptor on the same
    // file.
    second.load();  // closes and opens again
  }
  EXPECT_EQ(locks_held_on(store_path()), held) << "after a second load";
  store->set_int("x", 2);
  EXPECT_TRUE(store->flush());
}

// A writer that flushes in a loop is killed at random moments; each reload must find the last
// flushed state or the one being flushed when the kill came, with all keys agreeing.
void flush_forever(const fs::path& path, int report_fd) {
  log::configure(log::Level::error);
  auto store = PreferenceStore::open(path);
  // Carries on from the value in the file, so the counter keeps rising from one round to the next.
  int n = store->get_int("counter", 0);
  for (;;) {
    ++n;
    // All keys follow from n, so a mix of two flushes would show. For n = 7 the file holds half
    // 3.5, text "n=7", twice 14 and the key odd; for n = 8 odd is deleted, which puts deletions to
    // the test too.
    store->set_int("counter", n);
    store->set_float("half", static_cast<float>(n) * 0.5f);
    store->set_string("text", "n=" + std::to_string(n));
    store->set_int("twice", 2 * n);
    if (n % 2 == 1) store->set_int("odd", 1);
    else store->delete_key("odd");
    // The number is sent only after flush has returned, so whatever the parent reads was already
    // reported as saved.
    int report = store->flush() ? n : -1;
    // A write this small goes into a pipe whole, so a kill cannot leave half a number. _exit skips
    // the exit handlers inherited from the parent, and the parent notices that no signal ended the
    // child.
    if (write(report_fd, &report, sizeof report) != sizeof report || report < 0) _exit(3);
  }
}

TEST_F(PreferenceFileTest, SurvivesKillsAtRandomMoments) {
  // The fixed seed repeats the delays, but where the kills land still depends on the machine.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> delay_us(0, 12000);
  int last_loaded = 0, caught_mid_flush = 0;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      flush_forever(store_path(), fds[1]);
    }
    // The parent must give up its copy of the write end, or the read loop after the kill would
    // never see the end of the pipe.
    close(fds[1]);
    // The kill comes at a random moment after the writer's first flush of this round, however
    // slowly a loaded machine starts it.
    int confirmed = last_loaded, report = 0;
    // Blocks until the first report arrives. If the writer dies before that, the value from the
    // previous round stands.
    if (read(fds[0], &report, sizeof report) == sizeof report) confirmed = report;
    usleep(static_cast<useconds_t>(delay_us(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    // Once the child is gone its end of the pipe is closed, while the reports it had sent can
    // still be read. The loop below takes them all and keeps the last.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: a flush failed";
    while (read(fds[0], &report, sizeof report) == sizeof report) confirmed = report;
    close(fds[0]);

    // This store is closed at the end of the round, so no SQLite connection is open when the next
    // round forks.
    auto store = PreferenceStore::open(store_path());
    int n = store->get_int("counter", 0);
    EXPECT_GE(n, confirmed) << "a confirmed flush was lost";
    // One more than confirmed is allowed, because the kill can fall between the commit and its
    // report. With 41 as the last report, the file may hold 41 or 42, but not 43.
    EXPECT_LE(n, confirmed + 1);
    if (n > 0) {
      EXPECT_EQ(store->get_float("half"), static_cast<float>(n) * 0.5f);
      EXPECT_EQ(store->get_string("text"), "n=" + std::to_string(n));
      EXPECT_EQ(store->get_int("twice"), 2 * n);
      EXPECT_EQ(store->has_key("odd"), n % 2 == 1);
    }
    ASSERT_FALSE(fs::exists(bad(1))) << "the store was found unreadable";
    if (n == confirmed + 1) ++caught_mid_flush;
    last_loaded = n;
  }
  // Every round should confirm at least one new flush, so 100 rounds bring the counter to 100 or
  // more.
  EXPECT_GE(last_loaded, 100) << "too few flushes happened to prove anything";
  std::printf("%d flushes in 100 kills; %d kills landed after a commit was written, before its report\n", last_loaded,
              caught_mid_flush);
}

}  // namespace
}  // namespace engine
