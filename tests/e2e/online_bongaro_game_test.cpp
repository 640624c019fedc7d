// The game with the backend it chooses at start: its own embedded server by default, another
// server named on the command line, or none.
#include <gtest/gtest.h>
#include <fmt/chrono.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/bongaro/backend_setup.h"
#include "app/bongaro/game_app.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/network.h"
#include "engine/platform/preference_store.h"
#include "server/server.h"
#include "src/build_settings.h"
#include "src/game/festival_calendar.h"
#include "src/game/title_manager.h"
#include "src/online/online_bongaro_log.h"
#include "src/online/online_bongaro_record.h"
#include "src/online/online_session.h"
#include "src/state/key.h"
#include "tests/support/game_harness.h"

namespace bongaro {
namespace {

using testing::GameHarness;
using testing::TempDir;

// Returns only the permission bits. A failed stat gives 0xFFFF, which no value masked with 0777
// can equal, so a missing key file fails the 0600 check instead of passing it.
unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0xFFFFu;
}

// Looks the object up by name on each call, so no reference from before a restart is kept. The
// result is dereferenced unchecked, so the object must exist by then.
TitleManager& title() { return *engine::find("TitleManager")->get<TitleManager>(); }

// Play starts on the festival already held, so no rollover stands in the way.
void start_playing(GameHarness& game) {
  Key::SaveToday(festival_number(engine::utc_now()));
  game.frame();
  // A failed ASSERT in a helper returns from the helper only. Callers therefore wrap start_playing
  // in ASSERT_NO_FATAL_FAILURE, which ends the test as well.
  ASSERT_TRUE(game.press("titleButton"));
  ASSERT_TRUE(game.press("titleButton"));
  game.run(0.5f);
  ASSERT_TRUE(title().isGameStart);
}

// Reads the server's store directly, not through the client. An unknown id gives a null value;
// indexing that temporary yields null again, so a comparison with an expected name or score fails
// without throwing.
nlohmann::json stored(server::EmbeddedServer& backend, const std::string& id) {
  auto text = backend.store().get_json(online::kUserClass, id);
  return text ? nlohmann::json::parse(*text) : nlohmann::json();
}

nlohmann::json someone(const std::string& name) {
  nlohmann::json r = {{"name", name}, {"first", ""}, {"kingCnt", 0}, {"straightwins", 0}, {"skin", 0},
                      {"totalScore", 0}};
  // History members count from 1, as the names built from day_key do. The comma makes both
  // assignments the body of the loop.
  for (int k = 1; k <= Key::kHistoryLength; ++k) r["score" + std::to_string(k)] = 0, r["day" + std::to_string(k)] = 0;
  return r;
}

// Environment variables set for one test.
class ScopedEnv {
 public:
  // Removes the variables and does not bring back a value they had before the test.
  ~ScopedEnv() {
    for (const auto& name : names_) ::unsetenv(name.c_str());
  }
  void set(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
    names_.push_back(name);
  }
  // Not recorded in names_, so the variable stays unset after this object is gone.
  void unset(const std::string& name) { ::unsetenv(name.c_str()); }

 private:
  std::vector<std::string> names_;
};

TEST(OnlineBongaroGame, EmbeddedBackendRegistersThePlayerAndTakesAnUploadEvery120Seconds) {
  GameHarness game;
  // The harness starts games without a backend unless told otherwise, and the option has to change
  // before start() reads it.
  game.options().no_backend = false;
  ASSERT_TRUE(game.start());
  server::EmbeddedServer* backend = app::embedded_backend();
  ASSERT_NE(backend, nullptr);
  const auto folder = game.data_dir() / "backend";
  EXPECT_EQ(mode_of(folder / "app_key"), 0600u);
  EXPECT_EQ(mode_of(folder / "client_key"), 0600u);
  const std::string client_key = backend->client_key();
  // Two records must exist before play begins, because registration runs in its first steps. They
  // account for the 2 in the player's name and for the count of 3 below.
  backend->store().create(online::kUserClass, someone("a"));
  backend->store().create(online::kUserClass, someone("b"));

  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  game.run(0.5f);
  const std::string id = Key::userid();
  ASSERT_FALSE(id.empty()) << "registration runs from the first steps of play";
  EXPECT_EQ(Key::playername(), "ゴリラ2") << "named after the records already there";
  EXPECT_EQ(stored(*backend, id)["name"], "ゴリラ2");
  EXPECT_EQ(backend->store().class_counts()[online::kUserClass], 3) << "one registration, however many steps ran";

  // The first upload followed the registration at once; the next comes 120 s after it.
  const std::string score = "score" + std::to_string(online::day_key(Key::today()));
  EXPECT_EQ(stored(*backend, id)[score], 0);
  Key::SaveDailyScore(42);
  // About 60 s after the first upload the server must still hold 0, although the local score is
  // already 42. The further 61 s carry the clock past the 120 s mark.
  game.run(60);
  EXPECT_EQ(stored(*backend, id)[score], 0);
  // The upload takes whatever score stands at its own moment, somewhere in the next 61 s. The
  // score now and the score after the wait are therefore its lower and upper bounds.
  const int sent_at_least = Key::dailyScore();
  game.run(61);
  EXPECT_GE(stored(*backend, id)[score].get<int>(), sent_at_least);
  EXPECT_LE(stored(*backend, id)[score].get<int>(), Key::dailyScore());

  // The client key stays in the server's key file and in memory.
  for (const auto& line : game.log.lines()) EXPECT_EQ(line.find(client_key), std::string::npos) << line;
  // Preference values are variants, and only those holding a string are searched for the key.
  for (const auto& [name, value] : engine::preferences().entries()) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      EXPECT_EQ(text->find(client_key), std::string::npos) << name;
    }
  }

  // The server's data and keys live in the game's data folder: a restart finds them again.
  ASSERT_TRUE(game.restart());
  // Fetched again because the earlier pointer belongs to the server of the run before the restart.
  backend = app::embedded_backend();
  ASSERT_NE(backend, nullptr);
  EXPECT_EQ(backend->client_key(), client_key);
  EXPECT_EQ(Key::userid(), id);
  EXPECT_EQ(stored(*backend, id)["name"], "ゴリラ2");
}

TEST(OnlineBongaroGame, TheLastScoreOfASessionReachesTheServerOnQuit) {
  GameHarness game;
  game.options().no_backend = false;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  game.run(1);
  const std::string id = Key::userid();
  ASSERT_FALSE(id.empty());
  game.run(1);  // past the title's fade
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(game.command("tap " + std::to_string(i)));
    game.run(0.3f);
  }
  const int score = Key::dailyScore();
  // Five taps must bring at least one point each. The exact total is read from the game, so the
  // test does not depend on what a tap is worth.
  ASSERT_GE(score, 5);
  const std::string member = "score" + std::to_string(online::day_key(Key::today()));
  // The quit has to finish before a second server opens the same data folder, and the upload under
  // test happens during it.
  game.app().shutdown();
  EXPECT_FALSE(game.log.contains("cancelling")) << "nothing in flight was dropped";

  // The server's record as the quit left it.
  server::EmbeddedServer backend;
  server::ServerOptions options;
  options.data_dir = game.data_dir() / "backend";
  options.app_key = build::kAppKey;
  options.io_threads = 1;
  backend.start(std::move(options));
  EXPECT_EQ(stored(backend, id)[member], score);
}

TEST(OnlineBongaroGame, APlayerTheServerNoLongerKnowsRegistersAgainWithItsState) {
  GameHarness game;
  game.options().no_backend = false;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  game.run(1);
  // Both identities are kept for comparison: the record's id and the session's user must each be
  // replaced by the new registration.
  const std::string old_id = Key::userid(), old_user = engine::preferences().get_string(online::kSessionUserKey);
  ASSERT_FALSE(old_id.empty());
  ASSERT_FALSE(old_user.empty());
  Key::SaveName("ボンゴ");
  Key::SaveSkinID(3);
  Key::SaveAddHistory(777, 2, Key::today() - 1);  // yesterday's festival, settled at rank 2
  Key::SaveKingCnt(4);

  // The server comes back from a backup made before this player: no record, no session.
  game.app().shutdown();
  // SQLite keeps recent commits in the -wal file and its index in -shm, so all three must go for
  // the player to be forgotten. The key files stay in the folder, and remove() merely returns
  // false for a file that is absent.
  for (const char* file : {"bongaro.sqlite3", "bongaro.sqlite3-wal", "bongaro.sqlite3-shm"})
    std::filesystem::remove(game.data_dir() / "backend" / file);
  ASSERT_TRUE(game.restart());
  server::EmbeddedServer* backend = app::embedded_backend();
  ASSERT_NE(backend, nullptr);
  ASSERT_EQ(backend->store().class_counts()[online::kUserClass], 0);
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  game.run(1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(game.command("tap " + std::to_string(i)));
    game.run(0.3f);
  }
  ASSERT_TRUE(game.command("background"));  // the departure's upload meets the unknown session
  ASSERT_TRUE(game.command("foreground"));
  game.run(1);

  const std::string id = Key::userid();
  EXPECT_NE(id, old_id);
  EXPECT_NE(engine::preferences().get_string(online::kSessionUserKey), old_user) << "a new user";
  const nlohmann::json record = stored(*backend, id);
  // The record is const, and indexing a const null value is not allowed, so the test must stop
  // here if nothing was stored.
  ASSERT_TRUE(record.is_object()) << "a new record";
  EXPECT_EQ(record["name"], "ボンゴ");
  EXPECT_EQ(record["skin"], 3);
  EXPECT_EQ(record["kingCnt"], 4);
  EXPECT_EQ(record["score" + std::to_string(online::day_key(Key::today()))], Key::dailyScore());
  EXPECT_EQ(record["score" + std::to_string(online::day_key(Key::today() - 1))], 777);
  EXPECT_EQ(record["day" + std::to_string(online::day_key(Key::today() - 1))], Key::today() - 1);
  EXPECT_EQ(backend->store().class_counts()[online::kUserClass], 1);

  // The new session works: the next uploads go through, and the loss was logged once.
  ASSERT_TRUE(game.command("tap 5"));
  // A run of 121 s spans a whole upload interval, so the score from tap 5 must have been sent by
  // its end.
  game.run(121);
  EXPECT_EQ(stored(*backend, id)["score" + std::to_string(online::day_key(Key::today()))], Key::dailyScore());
  EXPECT_EQ(backend->store().class_counts()[online::kUserClass], 1);
  const auto lines = game.log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find(online::log_text::kDisowned) != std::string::npos; }),
            1);
}

TEST(OnlineBongaroGame, NoBackendPlaysOffline) {
  GameHarness game;  // --no-backend
  ASSERT_TRUE(game.start());
  EXPECT_EQ(app::embedded_backend(), nullptr);
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  game.run(0.2f);
  EXPECT_TRUE(game.log.contains("エラー　オフライン"));
  EXPECT_EQ(Key::userid(), "");
  // The folder holds the embedded server's data and keys, so its absence shows that no server was
  // set up.
  EXPECT_FALSE(std::filesystem::exists(game.data_dir() / "backend"));

  // Forcing the report online does not make a backend appear: registration is tried again and
  // still fails (its line, already logged for this cause, is not repeated).
  engine::network::force(true);
  // Cleared so that the line looked for below can only come from an attempt made after the report
  // changed.
  game.log.clear();
  game.run(3);
  EXPECT_TRUE(game.log.contains("数"));
  EXPECT_EQ(Key::userid(), "");
  EXPECT_FALSE(std::filesystem::exists(game.data_dir() / "backend"));
  // The override belongs to the process, not to this game, so it is lifted before other tests run.
  engine::network::force(std::nullopt);
}

TEST(OnlineBongaroGame, OfflineAndOnlineCommandsForceTheReport) {
  GameHarness game;
  game.options().no_backend = false;
  ASSERT_TRUE(game.start());
  // Sent before play starts, since registration would otherwise succeed in its first steps.
  ASSERT_TRUE(game.command("offline"));
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  game.run(0.2f);
  EXPECT_TRUE(game.log.contains("エラー　オフライン"));
  EXPECT_EQ(Key::userid(), "");
  // The embedded server is running all the while; only the network report keeps the registration
  // from reaching it.
  EXPECT_EQ(app::embedded_backend()->store().class_counts()[online::kUserClass], 0);

  ASSERT_TRUE(game.command("online"));
  game.run(0.2f);
  EXPECT_FALSE(Key::userid().empty());
  engine::network::force(std::nullopt);
}

int lines_equal_to(const engine::log::Capture& log, const std::string& text) {
  int n = 0;
  for (const std::string& line : log.lines()) n += line == text;
  return n;
}

TEST(OnlineBongaroGame, FailedRegistrationsWaitLongerEachTimeAndLogOncePerCause) {
  struct Case {
    const char* name;
    bool offline;  // else a backend that is reachable but never answers
    // The lines failed attempts log, and how often: once for each of the two steps.
    std::vector<std::pair<const char*, int>> failures;
  };
  // Offline, both steps fail with the same text, so it is expected twice. With a failing backend
  // each step has a text of its own, expected once.
  const Case cases[] = {
      {"offline", true, {{"エラー　オフライン", 2}}},
      {"failing backend", false, {{"エラー　数取得失敗", 1}, {"エラー　ユーザー登録失敗", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the game, so it is destroyed after it and the variables last for the game's
    // whole life.
    ScopedEnv env;
    GameHarness game;
    if (!c.offline) {
      // Nothing listens on port 1 of this machine: every request fails at once.
      env.set("BONGARO_APP_KEY", "app-key");
      // Placeholder keys are enough, but both must be given: a start with a named backend is
      // refused when a key is missing.
      env.set("BONGARO_CLIENT_KEY", "client-key");
      game.options().no_backend = false;
      game.options().backend = "https://127.0.0.1:1";
    }
    ASSERT_TRUE(game.start());
    ASSERT_NO_FATAL_FAILURE(start_playing(game));
    game.run(7);
    ASSERT_EQ(Key::userid(), "");
    // Waits of 1, 2 and 4 s (each between half and all of it) leave room for 3 to 5 attempts.
    const int attempts = lines_equal_to(game.log, "数");
    // With full waits the attempts fall at about 0, 1, 3 and 7 s, the last at the edge of the run.
    // With halved waits they fall at 0, 0.5, 1.5 and 3.5 s, with time for another.
    EXPECT_GE(attempts, 3);
    EXPECT_LE(attempts, 5);
    for (const auto& [line, times] : c.failures)
      EXPECT_EQ(lines_equal_to(game.log, line), times) << line << ": once per cause, not once per attempt";
  }
}

TEST(OnlineBongaroGame, BackendUrlSelectsAnotherServerWithKeysFromTheEnvironment) {
  // Declared before the server so that the folder is deleted only after the server is destroyed.
  const TempDir folder("other-backend");
  const std::filesystem::path& other_dir = folder.path();
  server::EmbeddedServer other;
  server::ServerOptions options;
  options.data_dir = other_dir;
  options.io_threads = 2;
  other.start(options);
  ScopedEnv env;
  env.set("BONGARO_APP_KEY", other.app_key());
  // The client key is handed over as a file path here, while the application key goes by value.
  env.set("BONGARO_CLIENT_KEY_FILE", (other_dir / "client_key").string());
  // The HTTPS client is given the server's own certificate to verify the connection against.
  env.set("BONGARO_BACKEND_CA_FILE", other.cert_path().string());

  {
    // That server checks request times against the real clock.
    GameHarness game(fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(std::time(nullptr))));
    game.options().no_backend = false;
    game.options().backend = other.base_url();
    ASSERT_TRUE(game.start());
    EXPECT_EQ(app::embedded_backend(), nullptr);
    ASSERT_NO_FATAL_FAILURE(start_playing(game));
    game.run(0.5f);
    ASSERT_FALSE(Key::userid().empty());
    // The other server's store starts empty, so the number in the name is 0.
    EXPECT_EQ(stored(other, Key::userid())["name"], "ゴリラ0");
  }
  // The inner block has already destroyed the game, so the server stops with no client left.
  other.stop();
}

TEST(OnlineBongaroGame, AnUnusableBackendChoiceStopsTheStartWithItsReason) {
  const TempDir folder("backend-choice");
  const std::filesystem::path& dir = folder.path();
  const auto key_file = dir / "client_key";
  // The temporary stream closes at the end of this statement, so the contents are on file before
  // any case reads them.
  std::ofstream(key_file) << "secret-key-1\n";

  struct Case {
    const char* url;
    const char* key_file_mode;  // nullptr: no key file given
    bool app_key;
    const char* reason;
  };
  // Each case breaks one condition and meets the others, so the expected reason can only come from
  // that one. The port 99999, for example, comes with a good key file and an application key.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:9", "0600", true, "https:// only"},
      {"https://backend.example/api", "0600", true, "only a host and a port"},
      {"https://backend.example:99999", "0600", true, "between 1 and 65535"},
      {"https://user@backend.example", "0600", true, "only a host and a port"},
      {"https://backend.example", nullptr, true, "no client key"},
      {"https://backend.example", "0644", true, "can be read by other users"},
      {"https://backend.example", "0600", false, "no application key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + (c.key_file_mode ? std::string(" key file ") + c.key_file_mode : " no key"));
    if (!c.app_key && build::kAppKey[0] != '\0') continue;  // this build brings its own
    ScopedEnv env;
    // All three are cleared first, since a key inherited from the shell would hide the cases that
    // expect one to be missing.
    env.unset("BONGARO_CLIENT_KEY");
    env.unset("BONGARO_APP_KEY");
    env.unset("BONGARO_CLIENT_KEY_FILE");
    if (c.app_key) env.set("BONGARO_APP_KEY", "app-key-1");
    if (c.key_file_mode) {
      // permissions() replaces the whole mode by default, so a 0600 case following the 0644 one
      // loses the group and other read bits again.
      std::filesystem::permissions(key_file, std::string(c.key_file_mode) == "0600"
                                                 ? std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
                                                 : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
      env.set("BONGARO_CLIENT_KEY_FILE", key_file.string());
    }
    app::Options options;
    options.headless = true;
    options.data_dir = (dir / "game").string();
    options.splash_seconds = 0;
    options.backend = c.url;
    app::GameApp game;
    // Started directly, not through the harness, because the returned text is what is tested. A
    // start that succeeded with an empty text would fail the next check, as it contains no reason.
    const std::string error = game.start(options);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // The reason may name the problem with the key file but must not quote the key in it.
    EXPECT_EQ(error.find("secret-key-1"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace bongaro
