// The built game, headless and scripted through one barrel: the pads fill the gauge, the barrel
// button starts the event, pictures are taken of the drop, the smash and the prize, the result is
// closed; the stored lists and selections then hold the prize that the log says was drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "src/state/player_prefs_utility.h"
#include "tests/support/game_process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<int> stored_list(const nlohmann::json& prefs, const std::string& key) {
  if (!prefs.contains(key)) return {};
  auto list = bongaro::PlayerPrefsUtility::Deserialize<bongaro::IntList>(prefs[key]["value"].get<std::string>());
  EXPECT_TRUE(list.ok()) << key << ": " << list.error;
  return list.value ? list.value->elements() : std::vector<int>{};
}

int stored_int(const nlohmann::json& prefs, const std::string& key, int fallback) {
  return prefs.contains(key) ? prefs[key]["value"].get<int>() : fallback;
}

TEST(BarrelScript, PlaysOneBarrelFromAFullGaugeToTheClosedResult) {
  // The pictures stay for a look when something failed.
  const bongaro::testing::TempDir folder("bongaro-barrel", bongaro::testing::TempDir::Keep::when_the_test_fails);
  const fs::path& dir = folder.path();
  const fs::path data = dir / "data", log = dir / "game.log";
  const fs::path drop = dir / "drop.png", smash = dir / "smash.png", prize = dir / "prize.png";

  std::ofstream script(dir / "barrel.txt");
  script << "wait 1.5\npress titleButton\npress titleButton\nwait 2\npress joinClose\nwait 0.5\n";
  // A fresh player's gauge holds 100: a pad press (with its beat) at a time.
  for (int i = 0; i < 105; ++i) script << "tap " << i % 15 << "\nwait 0.12\n";
  script << "press taruButton\nwait 0.3\nscreenshot " << drop.string() << "\nwait 1.0\nscreenshot "
         << smash.string() << "\nwait 1.5\nscreenshot " << prize.string()
         << "\npress Canvas/dialogs/buffDialog2/close\nwait 0.5\nquit\n";
  script.close();

  const auto game = bongaro::testing::run_game("--headless --data-dir " + data.string() +
                                               " --utc 2023-01-01T10:00:00Z --seed 5 --script " +
                                               (dir / "barrel.txt").string() + " --log-file " + log.string());
  ASSERT_EQ(game.status, 0) << game.out;
  for (const fs::path& p : {drop, smash, prize}) EXPECT_GT(fs::file_size(p), 10000u) << p;

  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  std::smatch m;
  const std::string all = text.str();
  ASSERT_TRUE(std::regex_search(all, m, std::regex("\\bid (-?\\d+) (\\d) (\\d+)"))) << "the prize dialog's log line";
  const int type = std::stoi(m[2]), id = std::stoi(m[3]);

  const auto dump = bongaro::testing::run_game("--data-dir " + data.string() + " --dump-prefs", false);
  ASSERT_EQ(dump.status, 0);
  const auto prefs = nlohmann::json::parse(dump.out);
  EXPECT_EQ(stored_int(prefs, "taru_gauge", 0), 0) << "the barrel spent the gauge";
  switch (type) {
    case 0:
      EXPECT_EQ(stored_list(prefs, "sounds"), std::vector<int>{id});
      EXPECT_EQ(stored_int(prefs, "soundid", 0), id);
      break;
    case 1:
      EXPECT_EQ(stored_list(prefs, "skins"), std::vector<int>{id});
      EXPECT_EQ(stored_int(prefs, "skinid", 0), id);
      break;
    case 2:
      EXPECT_EQ(stored_list(prefs, "props"), std::vector<int>{id});
      EXPECT_EQ(stored_int(prefs, "propid", 0), id);
      break;
    case 3:
      EXPECT_EQ(stored_list(prefs, "tickets"), std::vector<int>{0});
      EXPECT_EQ(stored_int(prefs, "ticketNum", 2), 3);
      break;
    default:
      ADD_FAILURE() << "a fresh player's barrel gives a pool item or a ticket, not type " << type;
  }

}

}  // namespace
