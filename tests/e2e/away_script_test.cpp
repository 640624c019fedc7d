// The built game run headless through an absence: while it is away nothing of the game runs (no
// idle performance, no rollover), and on its return the absence is paid once, or, across 15:00 UTC,
// not at all and the rollover shows instead.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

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
    return nlohmann::json::parse(run.out);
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

}  // namespace
