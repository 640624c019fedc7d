// The built game run headless through 15:00:00 UTC: the opening notice of the first festival, then
// at the change of day the result of the ended festival with its ticket reward and the opening of
// the new one; the preference dump shows what the rollover left behind.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "tests/support/game_process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using bongaro::testing::GameRun;
using bongaro::testing::run_game;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FestivalRun : public ::testing::Test {
 protected:
  bongaro::testing::TempDir folder_{"bongaro-festival"};
  const fs::path& dir_ = folder_.path();
};

// Each press fails the run (exit status 2) unless its button is showing at that moment, so the
// script itself checks which dialog is open when.
constexpr const char* kScript = R"(# first start at 14:59:30, past the start scene's splash
wait 1.5
press titleButton
press titleButton
wait 0.5
# only the opening notice of festival 123; its close button comes after a second
wait 1
press joinClose
wait 1
# play on past 15:00:00
wait 27
# the result of festival 123: offline, "Error" after 1 s, then the first-result review pause
wait 3.5
press resultClose
wait 0.35
press Canvas/dialogs/resultRewardDialog/close
# the opening notice of festival 124
wait 1.1
press joinClose
wait 1
quit
)";

TEST_F(FestivalRun, CrossingThreeInTheAfternoonShowsTheResultAndTheNewFestival) {
  const fs::path data = dir_ / "data";
  const fs::path script = dir_ / "rollover.txt";
  const fs::path log = dir_ / "game.log";
  std::ofstream(script) << kScript;

  GameRun r = run_game("--headless --no-backend --data-dir " + data.string() + " --utc 2023-01-01T14:59:30Z --script " +
                    script.string() + " --log-file " + log.string());
  ASSERT_EQ(r.status, 0) << r.out;

  const std::string lines = read_all(log);
  EXPECT_NE(lines.find("Key.today -1"), std::string::npos) << "a first start";
  EXPECT_NE(lines.find("リザルト取得　DAY123 -1"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("リザルト取得　DAY-1"), std::string::npos) << "no result for the first start";

  GameRun dump = run_game("--dump-prefs --data-dir " + data.string(), false);
  ASSERT_EQ(dump.status, 0) << dump.out;
  auto prefs = nlohmann::json::parse(dump.out, nullptr, false);
  ASSERT_TRUE(prefs.is_object()) << dump.out;
  EXPECT_EQ(prefs["today"]["value"], 124);
  EXPECT_EQ(prefs["dailyScore"]["value"], 0);
  EXPECT_EQ(prefs["ticketNum"]["value"], 3) << "the two a new player has, and one for a result without a rank";
  EXPECT_EQ(prefs["isReview_first"]["value"], 1);
  EXPECT_EQ(prefs["addnokori"]["value"], 3);
  EXPECT_EQ(prefs["distributeFlag"]["value"], 1);
}

}  // namespace
