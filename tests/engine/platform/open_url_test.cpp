/*
 * Checks which addresses and folders may be handed to the desktop, and how the hand-over is done.
 * Some tests install a handler that records what reaches it; others put a script named xdg-open
 * first on the PATH and let the real launch run it. The folder call with a callback answers later,
 * through work posted to the main thread, so its test has to run that work itself. Handlers, PATH
 * and the working directory belong to the whole process, so each change is undone.
 */
#include "engine/platform/open_url.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/platform/main_thread.h"
#include "tests/engine/platform/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace engine {
namespace {

using namespace std::chrono_literals;

// The handlers installed by the tests capture local variables by reference, so they are taken out
// before the next test can call them.
class OpenUrlTest : public ::testing::Test {
 protected:
  void TearDown() override {
    set_open_url_handler({});
    set_open_folder_handler({});
  }
};

TEST_F(OpenUrlTest, OnlyWebAndMailAddressesReachTheHandler) {
  std::vector<std::string> opened;
  set_open_url_handler([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  const struct {
    const char* url;
    bool accepted;
  } cases[] = {
      {"https://bongaro.example/store", true},
      {"HTTP://bongaro.example", true},
      {"mailto:someone@bongaro.example", true},
      {"https://bongaro.example/a?b=c&d=$(e)", true},
      {"", false},
      {"bongaro.example", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https:///path-only", false},
      {"https:", false},
      {"mailto:", false},
      {"--help", false},
      {"https://bongaro.example/ --new-window", false},
      {"https://bongaro.example/\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    opened.clear();
    EXPECT_EQ(open_url(c.url), c.accepted);
    // A refused address must not reach the handler at all; a false result alone would not show
    // that.
    EXPECT_EQ(opened.size(), c.accepted ? 1u : 0u);
    if (c.accepted) {
      EXPECT_EQ(opened[0], c.url);
    }
  }
}

TEST_F(OpenUrlTest, TheDesktopHandlerPassesTheAddressAsOneArgumentWithoutAShell) {
  bongaro::testing::TempDir dir;
  const auto record = dir.path() / "argv.txt";
  const auto script = dir.path() / "xdg-open";
  // Writes each argument on its own line; a shell that interpreted the address would have run $(...).
  testing::write_bytes(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() +
                                   ".tmp'\nmv '" + record.string() + ".tmp' '" + record.string() + "'\n");
  // The script needs the execute bit to be found and started through the PATH.
  chmod(script.c_str(), 0700);
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);

  const std::string url = "https://bongaro.example/a?x=$(touch%20pwned)&y=;echo";
  bool started = open_url(url);
  // Restored before the assertion, which leaves the test at once when it fails.
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(started);
  // The script fills a .tmp file and then renames it, so once the record exists it is complete.
  // The wait ends after about five seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) std::this_thread::sleep_for(10ms);
  // A single line equal to the address shows one argument, with $(...), & and ; left as they were.
  EXPECT_EQ(testing::read_bytes(record), url + "\n");
}

TEST_F(OpenUrlTest, OnlyAnExistingFolderIsShownAndAlwaysByItsAbsolutePath) {
  bongaro::testing::TempDir dir;
  testing::write_bytes(dir.path() / "shared img.png", "x");
  std::vector<std::string> shown;
  set_open_folder_handler([&](const std::string& path) {
    shown.push_back(path);
    return true;
  });
  EXPECT_TRUE(open_folder(dir.path()));
  EXPECT_FALSE(open_folder(dir.path() / "shared img.png")) << "a file";
  EXPECT_FALSE(open_folder(dir.path() / "missing"));
  EXPECT_FALSE(open_folder(""));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], dir.path().string());
  // A relative folder whose name looks like an option reaches the handler as an absolute path.
  std::filesystem::create_directory(dir.path() / "-n");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_TRUE(open_folder("-n"));
  // Put back before the assertions, so that a failure does not leave later tests in a directory
  // that is about to be deleted.
  std::filesystem::current_path(cwd);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], (dir.path() / "-n").string());
}

TEST_F(OpenUrlTest, AFolderCountsAsShownOnlyWhenXdgOpenDidNotFail) {
  // A stand-in xdg-open first on the PATH: it fails as one without a file manager does, succeeds,
  // or keeps running as one that runs the file manager itself.
  bongaro::testing::TempDir bin, dir;
  const std::string path = bin.path().string() + ":" + (getenv("PATH") ? getenv("PATH") : "");
  const char* old_path = getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  setenv("PATH", path.c_str(), 1);
  struct Case {
    const char* name;
    const char* script;
    bool shown;
  };
  // The last script sleeps for 2 s, well past the 300 ms given to open_folder below, so its answer
  // has to come from the time limit and not from an exit code.
  for (const Case& c : {Case{"no file manager", "exit 3", false}, Case{"handed over", "exit 0", true},
                        Case{"runs the file manager itself", "sleep 2", true}}) {
    SCOPED_TRACE(c.name);
    const auto tool = bin.path() / "xdg-open";
    testing::write_bytes(tool, std::string("#!/bin/sh\n") + c.script + "\n");
    chmod(tool.c_str(), 0700);
    int answers = 0;
    // Starts as the opposite of the expected answer, so a callback that never ran cannot pass.
    bool ok = !c.shown;
    open_folder(dir.path(), [&](bool shown) { ++answers, ok = shown; }, 300ms);
    EXPECT_EQ(answers, 0) << "the answer waits for xdg-open, off the frame loop";
    const auto until = std::chrono::steady_clock::now() + 5s;
    // The callback arrives through run_posted, so the test plays the part of the frame loop here,
    // for at most five seconds.
    while (answers == 0 && std::chrono::steady_clock::now() < until) {
      platform::run_posted();
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(ok, c.shown);
  }
  setenv("PATH", saved.c_str(), 1);
  bool answered = true;
  // Here the answer is there when the call returns: nothing is posted and run_posted is not
  // needed.
  open_folder(dir.path() / "missing", [&](bool shown) { answered = shown; });
  EXPECT_FALSE(answered) << "not a folder: no xdg-open at all";
}

TEST(UrlEscape, KeepsUnreservedCharactersAndEncodesTheRestAsUtf8) {
  EXPECT_EQ(url_escape(""), "");
  EXPECT_EQ(url_escape("abc-._~XYZ019"), "abc-._~XYZ019");
  // Each of the three kana is three bytes in UTF-8, so they become nine escapes after the %23 of
  // the #.
  EXPECT_EQ(url_escape("#ゴリラ"), "%23%E3%82%B4%E3%83%AA%E3%83%A9");
  EXPECT_EQ(url_escape("a b&c=d?"), "a%20b%26c%3Dd%3F");
}

}  // namespace
}  // namespace engine
