// The built game executable, driven as a person or a CI job would: options, scripts, preference dump.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

fs::path game_binary() { return fs::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "bongaro"; }

struct RunResult {
  int status = -1;
  std::string out;  // stdout and stderr
};

// `with_log`: the log (stderr) joins the output.
RunResult run(const std::string& args, bool with_log = true) {
  std::string cmd = game_binary().string() + " " + args + (with_log ? " 2>&1" : " 2>/dev/null");
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class AppCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("bongaro-cli-" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string script(const std::string& text) {
    fs::path p = dir_ / "script.txt";
    std::ofstream(p) << text;
    return p.string();
  }
  std::string base() const { return "--headless --no-backend --data-dir " + (dir_ / "data").string(); }
  fs::path dir_;
};

}  // namespace

TEST_F(AppCli, HelpListsTheOptionsAndBadOptionsExitWithTwo) {
  RunResult help = run("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--data-dir", "--headless", "--utc", "--seed", "--fixed-step", "--script", "--dump-prefs"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;

  RunResult bad = run("--utc tomorrow");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("--utc"), std::string::npos);
}

TEST_F(AppCli, ABadScriptLineStopsTheRunWithItsLineNumberBeforeAnythingRuns) {
  RunResult r = run(base() + " --script " + script("wait 1\npress titleButton\ntap 99\nquit\n"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("line 3"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "data" / "preferences.sqlite3")) << "nothing ran";

  RunResult missing = run(base() + " --script " + script("wait 1.5\npress noSuchButton\n"));
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.out.find("line 2"), std::string::npos) << missing.out;
}

TEST_F(AppCli, AScriptedRunLeavesItsStateForTheDump) {
  RunResult r = run(base() + " --utc 2023-01-01T10:00:00Z --script " +
              script("wait 1.5\npress titleButton\npress titleButton\nwait 1\nquit\n"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("げーむかいし"), std::string::npos) << "the game started";

  RunResult dump = run("--dump-prefs --data-dir " + (dir_ / "data").string(), false);
  ASSERT_EQ(dump.status, 0);
  auto prefs = nlohmann::json::parse(dump.out, nullptr, false);
  ASSERT_TRUE(prefs.is_object()) << dump.out;
  EXPECT_EQ(prefs["firstTime"]["type"], "text");
  EXPECT_EQ(prefs["firstTime"]["value"], "2023-01-01 10:00:01Z");
  EXPECT_EQ(prefs["adTime"]["value"], "2023-01-01 10:05:01Z");
}
