// The built game run headless through an absence: while it is away nothing of the game runs (no
// idle performance, no rollover), and on its return the absence is paid once, or, across 15:00 UTC,
// not at all and the rollover shows instead.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "tests/support/game_process.h"

namespace fs = std::filesystem;

namespace {

using bongaro::testing::run_game;

class AwayRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("bongaro-away-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `script` from `utc` on the data folder; returns the log.
  std::string play(const std::string& utc, const std::string& script) {
    const fs::path file = dir_ / "script.txt";
    std::ofstream(file) << script;
    auto run = run_game("--headless --no-backend --data-dir " + (dir_ / "data").string() + " --utc " + utc +
                        " --script " + file.string());
    EXPECT_EQ(run.status, 0) << run.out;
    return run.out;
  }
  nlohmann::json prefs() {
    auto run = run_game("--data-dir " + (dir_ / "data").string() + " --dump-prefs", false);
    EXPECT_EQ(run.status, 0);
    return nlohmann::json::parse(run.out, nullptr, false);
  }
  // Starts `script` from `utc` in a process of its own, with its output dropped.
  pid_t spawn(const std::string& utc, const std::string& script) {
    const fs::path file = dir_ / "script.txt";
    std::ofstream(file) << script;
    const std::string binary = bongaro::testing::game_binary().string(), data = (dir_ / "data").string(),
                      path = file.string();
    const pid_t pid = fork();
    if (pid == 0) {
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execl(binary.c_str(), binary.c_str(), "--headless", "--no-backend", "--data-dir", data.c_str(), "--utc",
            utc.c_str(), "--script", path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }
  fs::path dir_;
};

// Into play on the first festival, one tap (one point), then away.
constexpr const char* kOneTapThenAway = R"(wait 1.5
press titleButton
press titleButton
wait 1.5
press joinClose
wait 1
tap 3
background
)";

std::string between(const std::string& log, const std::string& from, const std::string& to) {
  const auto a = log.find(from);
  const auto b = log.find(to, a == std::string::npos ? 0 : a);
  if (a == std::string::npos || b == std::string::npos) return {};
  return log.substr(a, b - a);
}

TEST_F(AwayRun, TwoHoursAwayArePaidOnceOnTheReturn) {
  const std::string log = play("2023-01-01T10:00:00Z", std::string(kOneTapThenAway) + R"(wait 7200
foreground
wait 1.2
press leaveClose
wait 0.5
)");
  const std::string away = between(log, "OnApplicationPause True", "OnApplicationPause False");
  ASSERT_FALSE(away.empty()) << log;
  EXPECT_EQ(away.find("20ss"), std::string::npos) << "no idle performance while away";
  EXPECT_EQ(away.find("定期的なユーザー情報の送信と更新"), std::string::npos) << "no periodic upload while away";
  EXPECT_NE(log.find("ゴリラ達のボンガロ数 1080 0"), std::string::npos);
  const nlohmann::json p = prefs();
  EXPECT_EQ(p["dailyScore"]["value"], 1081) << "the tap and 2 h away (360 x 3), not 2,161";
  EXPECT_EQ(p["pauseTime"]["value"], "2023-01-01 12:00:05Z") << "the quit is the last departure";
}

TEST_F(AwayRun, AnAbsenceAcrossThreeInTheAfternoonEarnsNothingAndShowsTheRollover) {
  // 14:00 to 13:00 the next day. Each press fails the run unless its dialog shows.
  const std::string log = play("2023-01-01T14:00:00Z", std::string(kOneTapThenAway) + R"(wait 82800
foreground
wait 3.5
press resultClose
wait 0.35
press Canvas/dialogs/resultRewardDialog/close
wait 1.1
press joinClose
wait 1
)");
  const std::string away = between(log, "OnApplicationPause True", "OnApplicationPause False");
  ASSERT_FALSE(away.empty()) << log;
  EXPECT_EQ(away.find("20ss"), std::string::npos);
  EXPECT_EQ(log.find("ゴリラ達のボンガロ数"), std::string::npos) << "no earnings";
  EXPECT_NE(log.find("leavePoint=0"), std::string::npos);
  const nlohmann::json p = prefs();
  EXPECT_EQ(p["today"]["value"], 124);
  EXPECT_EQ(p["dailyScore"]["value"], 0) << "nothing paid on the new festival";
  EXPECT_EQ(p["taru_gauge"]["value"], 1) << "the ended festival kept the one tap, no idle beats";
}

TEST_F(AwayRun, AKilledGameCountsAsLeavingWhenItWasKilled) {
  // A departure of 5 s at 10:00, then play on; killed once ten minutes of play are on disk.
  const pid_t pid = spawn("2023-01-01T10:00:00Z", std::string(kOneTapThenAway) + R"(wait 5
foreground
wait 100000
)");
  ASSERT_GT(pid, 0);
  std::string stored;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (stored < "2023-01-01 10:10:00Z" && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!fs::exists(dir_ / "data" / "preferences.sqlite3")) continue;
    const nlohmann::json p = prefs();
    if (p.is_object() && p.contains("pauseTime")) stored = p["pauseTime"]["value"].get<std::string>();
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the game ended on its own";
  ASSERT_GE(stored, "2023-01-01 10:10:00Z") << "the stored departure did not follow the play";

  // What the killed process left: its departure within seconds of the kill, not 10:00:05.
  const std::string departed = prefs()["pauseTime"]["value"];
  ASSERT_GE(departed, stored);
  const int minute = std::stoi(departed.substr(14, 2)), second = std::stoi(departed.substr(17, 2));
  const int played = minute * 60 + second;  // seconds after 10:00:00
  ASSERT_LT(played, 1800);

  const std::string log = play("2023-01-01T10:30:00Z", R"(wait 1.5
press titleButton
press titleButton
wait 0.5
)");
  const std::string mark = "ゴリラ達のボンガロ数 ";
  const auto at = log.find(mark);
  ASSERT_NE(at, std::string::npos) << log;
  const int paid = std::stoi(log.substr(at + mark.size()));
  // The return comes a second or two after 10:30:00 (the start scene).
  const int low = (1800 - played) / 20 * 3, high = (1800 + 3 - played) / 20 * 3;
  EXPECT_GE(paid, low) << "departed " << departed;
  EXPECT_LE(paid, high) << "departed " << departed << "; paying from 10:00:05 would be 267";
}

}  // namespace
