#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

using bongaro::testing::GameHarness;

namespace {

// A plain HTTP server on loopback that answers the version file with `body` (or `status`).
class VersionServer {
 public:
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
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~VersionServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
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
  engine::http::Clock clock() {
    return [this] { return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(took_ms_.load()); };
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable released_;
  std::string body_;
  int status_ = 200;
  std::int64_t took_ = 0;
  bool answers_ = true;
  bool stopping_ = false;
  std::atomic<std::int64_t> took_ms_{0};
};

// Times the game's HTTP requests on `clock` while it lasts.
class HttpClock {
 public:
  explicit HttpClock(engine::http::Clock clock) { engine::http::client().set_clock(std::move(clock)); }
  ~HttpClock() { engine::http::client().set_clock({}); }
  HttpClock(const HttpClock&) = delete;
  HttpClock& operator=(const HttpClock&) = delete;
};

struct GateRun {
  bool blocked = false;       // the start scene's update dialog shows
  bool game_loaded = false;   // the game scene replaced the start scene
};

// Starts the game at `version` against `host` and runs until the gate has decided.
GateRun run_gate(GameHarness& game, const std::string& host, const std::string& version) {
  game.start("");
  bongaro::game_settings().version_host = host;
  engine::device::set_app_version(version);
  for (int i = 0; i < 120 && engine::scenes().active_scene_name() != "V2_Game"; ++i) game.frame();
  GateRun r;
  r.game_loaded = engine::scenes().active_scene_name() == "V2_Game";
  if (!r.game_loaded) {
    engine::Object* gate = engine::find("versionDialog");
    r.blocked = gate && gate->get<bongaro::VersionDialog>()->dialogVersion->active_self();
  }
  return r;
}

}  // namespace

TEST(VersionFile, SplitsAtLineFeedsKeepingEmptyPieces) {
  using bongaro::split_version_lines;
  EXPECT_EQ(split_version_lines("1.0.0\n1.0.1\n"), (std::vector<std::string>{"1.0.0", "1.0.1", ""}));
  EXPECT_EQ(split_version_lines(""), (std::vector<std::string>{""}));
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
    GateRun r = run_gate(game, server.host(), c.version);
    EXPECT_EQ(r.blocked, c.blocked);
    EXPECT_EQ(r.game_loaded, !c.blocked);
  }
}

TEST(VersionGate, NoHostAndNoServerLetTheGameStart) {
  for (const std::string& host : {std::string(), std::string("127.0.0.1:1")}) {
    GameHarness game;
    GateRun r = run_gate(game, host, "1.0.0");
    EXPECT_TRUE(r.game_loaded) << host;
  }
}

TEST(VersionGate, AServerThatDoesNotAnswerWithinThreeSecondsLetsTheGameStart) {
  VersionServer server;
  server.serve("1.0.0\n");
  HttpClock clock(server.clock());
  {
    SCOPED_TRACE("answered after 2.9 s");
    server.take(std::chrono::milliseconds(2900), true);
    GameHarness game;
    EXPECT_TRUE(run_gate(game, server.host(), "1.0.0").blocked) << "the answer counts";
  }
  {
    SCOPED_TRACE("no answer by 3.1 s");
    server.take(std::chrono::milliseconds(3100), false);
    GameHarness game;
    GateRun r = run_gate(game, server.host(), "1.0.0");
    EXPECT_TRUE(r.game_loaded);
    EXPECT_TRUE(game.log.contains("timed out after 3 s"));
    EXPECT_TRUE(game.log.contains("Versionチェック完了"));
  }
}

TEST(VersionGate, StoreButtonOpensTheStorePage) {
  VersionServer server;
  server.serve("1.0.0\n");
  std::vector<std::string> opened;
  engine::set_open_url_handler([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  GameHarness game;
  ASSERT_TRUE(run_gate(game, server.host(), "1.0.0").blocked);
  game.press("Canvas/versionDialog/dialogVersion/storeButton");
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
    game.start();  // no version host: the start scene lets the game in
    server.serve(c.file, c.status);
    bongaro::game_settings().version_host = server.host();
    engine::device::set_app_version("1.0.0");
    // The in-game gate checks on its first frame.
    engine::Object* gate = engine::find("versionDialog");
    ASSERT_NE(gate, nullptr);
    game.run(0.2f);
    EXPECT_EQ(gate->active_self(), c.stays);
    EXPECT_EQ(gate->get<bongaro::VersionManager>()->dialogVersion->active_self(), c.stays);
  }
}
