// The built game executable, driven as a person or a CI job would: options, scripts, preference dump.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include "tests/support/game_process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Every entry below `dir` with its size and modification time: what a look must leave as it was.
std::string listing(const fs::path& dir) {
  std::string out;
  std::error_code ec;
  // A missing folder gets a text of its own, because an empty folder lists as an empty text and
  // creating one must show up as a difference.
  if (!fs::exists(dir, ec)) return "(absent)";
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    out += fs::relative(e.path(), dir).string();
    if (e.is_regular_file()) {
      // The modification time catches a file rewritten with the same size.
      out += " " + std::to_string(e.file_size()) + " " +
             std::to_string(e.last_write_time().time_since_epoch().count());
    }
    out += "\n";
  }
  return out;
}

using bongaro::testing::GameRun;
using bongaro::testing::run_game;

// Gives each test a temporary folder that holds the script file and, beside it, the game's data
// folder. folder_ has to stay declared before dir_, since members are initialised in that order
// and dir_ is taken from folder_.path().
class AppCli : public ::testing::Test {
 protected:
  // Each call overwrites the same script.txt, so a script has to be run before the next one is
  // written.
  std::string script(const std::string& text) {
    fs::path p = dir_ / "script.txt";
    std::ofstream(p) << text;
    return p.string();
  }
  std::string base() const { return "--headless --no-backend --data-dir " + (dir_ / "data").string(); }
  bongaro::testing::TempDir folder_{"bongaro-cli"};
  const fs::path& dir_ = folder_.path();
};

}  // namespace

TEST_F(AppCli, HelpListsTheOptionsAndBadOptionsExitWithTwo) {
  GameRun help = run_game("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--data-dir", "--headless", "--utc", "--seed", "--fixed-step", "--script", "--dump-prefs"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;

  GameRun bad = run_game("--utc tomorrow");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("--utc"), std::string::npos);
}

TEST_F(AppCli, ABadScriptLineStopsTheRunWithItsLineNumberBeforeAnythingRuns) {
  GameRun r = run_game(base() + " --script " + script("wait 1\npress titleButton\ntap 99\nquit\n"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("line 3"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "data" / "preferences.sqlite3")) << "nothing ran";

  GameRun missing = run_game(base() + " --script " + script("wait 1.5\npress noSuchButton\n"));
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.out.find("line 2"), std::string::npos) << missing.out;
}

TEST_F(AppCli, AScriptedRunLeavesItsStateForTheDump) {
  GameRun r = run_game(base() + " --utc 2023-01-01T10:00:00Z --script " +
              script("wait 1.5\npress titleButton\npress titleButton\nwait 1\nquit\n"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("げーむかいし"), std::string::npos) << "the game started";

  GameRun dump = run_game("--dump-prefs --data-dir " + (dir_ / "data").string(), false);
  ASSERT_EQ(dump.status, 0);
  // With exceptions turned off, unreadable output gives a discarded value, so the next check fails
  // and prints the dump instead of the test throwing.
  auto prefs = nlohmann::json::parse(dump.out, nullptr, false);
  ASSERT_TRUE(prefs.is_object()) << dump.out;
  EXPECT_EQ(prefs["firstTime"]["type"], "text");
  // The run starts at 10:00:00 and the text holds whole seconds, so a first time stored between
  // one and two seconds in reads 10:00:01. adTime lies five minutes after it.
  EXPECT_EQ(prefs["firstTime"]["value"], "2023-01-01 10:00:01Z");
  EXPECT_EQ(prefs["adTime"]["value"], "2023-01-01 10:05:01Z");
}

TEST_F(AppCli, TheDumpOnlyLooksAndFailsWithTheReasonWhenItCannotRead) {
  const fs::path data = dir_ / "data";
  ASSERT_EQ(run_game(base() + " --utc 2023-01-01T10:00:00Z --script " + script("wait 1.5\nquit\n")).status, 0);
  // Taken after the game run, which writes the store itself, so that only the dump can cause a
  // difference.
  const std::string before = listing(data);
  GameRun good = run_game("--dump-prefs --data-dir " + data.string(), false);
  EXPECT_EQ(good.status, 0);
  EXPECT_TRUE(nlohmann::json::parse(good.out, nullptr, false).contains("firstTime")) << good.out;
  EXPECT_EQ(listing(data), before) << "a look creates nothing beside the store";

  struct Case {
    const char* name;
    void (*prepare)(const fs::path& folder);
    const char* reason;
  };
  // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
  // Each prepares its folder differently: a file with the wrong content, no folder at all, and a
  // directory where the file belongs.
  const Case cases[] = {
      {"damaged", [](const fs::path& f) { fs::create_directories(f); std::ofstream(f / "preferences.sqlite3") << "garbage"; },
       "not an SQLite file"},
      {"absent", [](const fs::path&) {}, "No such file"},
      {"not a file", [](const fs::path& f) { fs::create_directories(f / "preferences.sqlite3"); }, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_ / c.name;
    c.prepare(folder);
    // Recorded after the preparation and before the dump. For the absent case both listings must
    // read "(absent)", so even creating the empty folder fails the test.
    const std::string untouched = listing(folder);
    // The quotes keep the path in one piece, as the folder name "not a file" contains spaces.
    GameRun r = run_game("--dump-prefs --data-dir '" + folder.string() + "'");
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("{}"), std::string::npos) << "nothing that looks like an empty store";
    EXPECT_EQ(listing(folder), untouched) << "nothing moved aside or created";
  }
}
