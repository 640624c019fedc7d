#include "engine/platform/open_url.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tests/engine/platform/temp_dir.h"

namespace engine {
namespace {

using namespace std::chrono_literals;

class OpenUrlTest : public ::testing::Test {
 protected:
  void TearDown() override { set_open_url_handler({}); }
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
    EXPECT_EQ(opened.size(), c.accepted ? 1u : 0u);
    if (c.accepted) {
      EXPECT_EQ(opened[0], c.url);
    }
  }
}

TEST_F(OpenUrlTest, TheDesktopHandlerPassesTheAddressAsOneArgumentWithoutAShell) {
  testing::TempDir dir;
  const auto record = dir.path() / "argv.txt";
  const auto script = dir.path() / "xdg-open";
  // Writes each argument on its own line; a shell that interpreted the address would have run $(...).
  testing::write_bytes(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() +
                                   ".tmp'\nmv '" + record.string() + ".tmp' '" + record.string() + "'\n");
  chmod(script.c_str(), 0700);
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);

  const std::string url = "https://bongaro.example/a?x=$(touch%20pwned)&y=;echo";
  bool started = open_url(url);
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(started);
  for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(testing::read_bytes(record), url + "\n");
}

}  // namespace
}  // namespace engine
