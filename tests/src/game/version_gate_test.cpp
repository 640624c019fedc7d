/*
 * Checks the two gates that compare the app's version with a list fetched over HTTP. The start
 * scene's gate either keeps its update dialog up or lets the game scene load; the in-game gate
 * hides its own object unless the version must update. VersionServer plays the host on loopback
 * with a chosen body, status and delay, and its address has to be in game_settings() before the
 * gate sends its request. In these tests a failed, late or non-matching answer lets the player in.
 * The three-second limit is tested on a clock that the request handler moves, so the test does not
 * have to wait that long.
 */
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/platform/device.h"
#include "engine/platform/http.h"
#include "engine/platform/open_url.h"
#include "src/game/game_settings.h"
#include "src/game/version_dialog.h"
#include "src/game/version_file.h"
#include "tests/support/game_harness.h"
#include "tests/support/server_thread.h"

using bongaro::testing::GameHarness;

namespace {

// A plain HTTP server on loopback that answers the version file with `body` (or `status`).
class VersionServer {
 public:
  // The handler runs on the server's thread while the test thread calls serve() and take(), so
  // both sides take the mutex. The delay is added before any waiting, so the client's clock moves
  // on even when no answer comes. Waiting gives the mutex up, which lets the destructor get in.
  VersionServer() {
    server_.Get(bongaro::kVersionFilePath, [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      took_ms_ += took_;
      if (!answers_) released_.wait(lock, [this] { return stopping_; });
      res.status = status_;
      res.set_content(body_, "text/plain");
    });
    // One request per connection, so stopping never waits for an idle keep-alive.
    server_.set_keep_alive_max_count(1);
    listening_.emplace(server_);
  }
  // Order matters: the flag is set under the mutex so a handler about to wait cannot miss it, the
  // lock is released so a woken handler can go on, and only then is the server stopped. Stopping
  // first would wait for a held request that nothing releases.
  ~VersionServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    listening_.reset();
  }
  void serve(std::string body, int status = 200) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
    status_ = status;
  }
  // Each request takes `took` on the clock() that the game's HTTP client is given, and is
  // answered only when `answers` (otherwise never while the server lasts).
  void take(std::chrono::milliseconds took, bool answers) {
    std::lock_guard lock(mutex_);
    took_ = took.count();
    answers_ = answers;
  }
  // The returned clock keeps a pointer to this server, so it must be taken out of the HTTP client
  // before the server is destroyed. It stands still between requests and jumps by the chosen delay
  // at each one.
  engine::http::Clock clock() {
    return [this] { return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(took_ms_.load()); };
  }
  std::string host() const { return listening_->host(); }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::string body_;
  int status_ = 200;
  std::int64_t took_ = 0;
  bool answers_ = true;
  bool stopping_ = false;
  // Atomic because the clock reads it without taking the mutex.
  std::atomic<std::int64_t> took_ms_{0};
  httplib::Server server_;
  std::optional<bongaro::testing::ServerThread> listening_;  // stops first: the handler reads the above
};

// Times the game's HTTP requests on `clock` while it lasts.
class HttpClock {
 public:
  explicit HttpClock(engine::http::Clock clock) { engine::http::client().set_clock(std::move(clock)); }
  ~HttpClock() { engine::http::client().set_clock({}); }
  // A copy would clear the client's clock at its own end, while the first object still relies on
  // it.
  HttpClock(const HttpClock&) = delete;
  HttpClock& operator=(const HttpClock&) = delete;
};

// Both flags stay false when the gate has reached neither outcome, so tests can tell an undecided
// run from a decided one.
struct GateRun {
  bool blocked = false;       // the start scene's update dialog shows
  bool game_loaded = false;   // the game scene replaced the start scene
};

// Runs the game, started and still in the start scene, at `version` against `host` until the gate
// has decided.
GateRun run_gate(GameHarness& game, const std::string& host, const std::string& version) {
  // Set before the first frame below, so the gate's request already uses this host and version.
  bongaro::game_settings().version_host = host;
  engine::device::set_app_version(version);
  // Only a scene change ends the loop early; a blocked gate uses all 120 frames before it is
  // looked at.
  for (int i = 0; i < 120 && engine::scenes().active_scene_name() != "V2_Game"; ++i) game.frame();
  GateRun r;
  r.game_loaded = engine::scenes().active_scene_name() == "V2_Game";
  // The game scene has an object of the same name that carries a VersionManager, so the dialog is
  // looked up only while the start scene is still up.
  if (!r.game_loaded) {
    engine::Object* gate = engine::find("versionDialog");
    r.blocked = gate && gate->get<bongaro::VersionDialog>()->dialogVersion->active_self();
  }
  return r;
}

}  // namespace

TEST(VersionFile, SplitsAtLineFeedsKeepingEmptyPieces) {
  using bongaro::split_version_lines;
  // Two line feeds make three pieces, the last one empty.
  EXPECT_EQ(split_version_lines("1.0.0\n1.0.1\n"), (std::vector<std::string>{"1.0.0", "1.0.1", ""}));
  EXPECT_EQ(split_version_lines(""), (std::vector<std::string>{""}));
  // The carriage return stays in the piece, which is why "1.0.1" does not match a file with CRLF
  // line ends.
  EXPECT_EQ(split_version_lines("1.0.1\r\n"), (std::vector<std::string>{"1.0.1\r", ""}));
  EXPECT_EQ(split_version_lines("\n\n"), (std::vector<std::string>{"", "", ""}));
}

TEST(VersionGate, ListedVersionsStayOnTheUpdateDialogOthersEnterTheGame) {
  VersionServer server;
  struct Case {
    const char* file;
    int status;
    const char* version;
    bool blocked;
  };
  const Case cases[] = {
      {"1.0.0\n1.0.1\n", 200, "1.0.1", true},
      {"1.0.0\n1.0.1\n", 200, "1.0.2", false},
      {"1.0.0\r\n1.0.1\r\n", 200, "1.0.1", false},  // carriage returns never match
      {"", 200, "1.0.1", false},
      {"1.0.1\n", 500, "1.0.1", false},  // an HTTP error lets the game start
      {"1.0.1\n", 404, "1.0.1", false},
      {"  1.0.1\n", 200, "1.0.1", false},  // whole lines only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " / " + c.version);
    server.serve(c.file, c.status);
    GameHarness game;
    ASSERT_TRUE(game.start(""));
    GateRun r = run_gate(game, server.host(), c.version);
    EXPECT_EQ(r.blocked, c.blocked);
    // Exactly one outcome must hold, so a gate that never decides fails here even when no block
    // was expected.
    EXPECT_EQ(r.game_loaded, !c.blocked);
  }
}

TEST(VersionGate, NoHostAndNoServerLetTheGameStart) {
  // An empty host gives the gate no server to ask, and nothing is expected to listen on port 1 of
  // loopback, so the connection fails.
  for (const std::string& host : {std::string(), std::string("127.0.0.1:1")}) {
    GameHarness game;
    ASSERT_TRUE(game.start(""));
    GateRun r = run_gate(game, host, "1.0.0");
    EXPECT_TRUE(r.game_loaded) << host;
  }
}

TEST(VersionGate, AServerThatDoesNotAnswerWithinThreeSecondsLetsTheGameStart) {
  VersionServer server;
  server.serve("1.0.0\n");
  // Declared after the server and so destroyed before it, which removes the clock while the server
  // it reads still exists.
  HttpClock clock(server.clock());
  {
    SCOPED_TRACE("answered after 2.9 s");
    // The handler moves the clock by 2.9 s and then answers, just inside the limit of 3 s.
    server.take(std::chrono::milliseconds(2900), true);
    GameHarness game;
    ASSERT_TRUE(game.start(""));
    EXPECT_TRUE(run_gate(game, server.host(), "1.0.0").blocked) << "the answer counts";
  }
  {
    SCOPED_TRACE("no answer by 3.1 s");
    // The clock jumps past the limit when the request arrives, and the request is then held until
    // the server is destroyed.
    server.take(std::chrono::milliseconds(3100), false);
    GameHarness game;
    ASSERT_TRUE(game.start(""));
    GateRun r = run_gate(game, server.host(), "1.0.0");
    EXPECT_TRUE(r.game_loaded);
    EXPECT_TRUE(game.log.contains("timed out after 3 s"));
    // A timeout still ends the check, as the log line shows, so the start goes on.
    EXPECT_TRUE(game.log.contains("Versionチェック完了"));
  }
}

TEST(VersionGate, StoreButtonOpensTheStorePage) {
  VersionServer server;
  server.serve("1.0.0\n");
  std::vector<std::string> opened;
  // Records the address instead of opening it; returning true reports it as handled.
  engine::set_open_url_handler([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  GameHarness game;
  ASSERT_TRUE(game.start(""));
  ASSERT_TRUE(run_gate(game, server.host(), "1.0.0").blocked);
  ASSERT_TRUE(game.press("Canvas/versionDialog/dialogVersion/storeButton"));
  // Taken out while `opened` still exists, as the handler holds a reference to it.
  engine::set_open_url_handler(nullptr);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], bongaro::game_settings().store_url);
}

TEST(VersionManager, HidesItsObjectUnlessTheVersionMustUpdate) {
  VersionServer server;
  struct Case {
    const char* file;
    int status;
    bool stays;
  };
  const Case cases[] = {
      {"0.9.0\n", 200, false},  // no update needed
      {"", 500, false},         // a failure
      {"0.9.0\n1.0.0\n", 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    GameHarness game;
    ASSERT_TRUE(game.start());  // no version host: the start scene lets the game in
    // Set only after start() has led into the game scene and before the next frame, when the
    // in-game gate sends its request.
    server.serve(c.file, c.status);
    bongaro::game_settings().version_host = server.host();
    engine::device::set_app_version("1.0.0");
    // The in-game gate checks on its first frame.
    engine::Object* gate = engine::find("versionDialog");
    ASSERT_NE(gate, nullptr);
    game.run(0.2f);
    EXPECT_EQ(gate->active_self(), c.stays);
    // The dialog follows the same rule as the object that holds it, so neither is left showing
    // alone.
    EXPECT_EQ(gate->get<bongaro::VersionManager>()->dialogVersion->active_self(), c.stays);
  }
}

TEST(VersionManager, AServerThatHoldsTheFileHidesItsObjectAtTheTimeout) {
  VersionServer server;
  server.serve("0.9.0\n1.0.0\n");
  // With no delay and no HttpClock, the fake clock plays no part; only the missing answer can end
  // the check.
  server.take(std::chrono::milliseconds(0), false);  // held until the server stops
  GameHarness game;
  ASSERT_TRUE(game.start());
  bongaro::game_settings().version_host = server.host();
  engine::device::set_app_version("1.0.0");
  engine::Object* gate = engine::find("versionDialog");
  ASSERT_NE(gate, nullptr);
  // Shortened before the first frame starts the check, which keeps the test brief.
  gate->get<bongaro::VersionManager>()->timeoutSeconds = 0.3;
  const auto begin = std::chrono::steady_clock::now();
  // Bounded by 2 s of real time, so a gate that never hides fails the check below instead of
  // looping forever.
  while (gate->active_self() && std::chrono::steady_clock::now() - begin < std::chrono::seconds(2)) {
    game.frame();
    // Gives the request real time to proceed between frames instead of spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(gate->active_self()) << "the check ended as a failure, well before the server answers";
  EXPECT_TRUE(game.log.contains("timed out"));
}
