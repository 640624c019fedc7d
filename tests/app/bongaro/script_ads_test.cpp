// The ad and consent script commands: what parses, and what a run says when there is nothing to
// act on.
#include <gtest/gtest.h>

#include "app/bongaro/script.h"
#include "tests/support/game_harness.h"

namespace bongaro::app {
namespace {

TEST(ScriptAds, ParsesTheAdAndConsentCommands) {
  auto parsed = parse_script("ad watch\nad close\nconsent accept\nconsent decline\n");
  // The word after the command is kept in text, while kind tells ad and consent apart.
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.commands.size(), 4u);
  EXPECT_EQ(parsed.commands[0].kind, ScriptCommand::Kind::ad);
  EXPECT_EQ(parsed.commands[1].text, "close");
  EXPECT_EQ(parsed.commands[2].kind, ScriptCommand::Kind::consent);
  EXPECT_EQ(parsed.commands[3].text, "decline");
  for (const char* bad : {"ad", "ad skip", "consent", "consent maybe"}) {
    auto p = parse_script(std::string("wait 1\n") + bad + "\n");
    // The valid wait in front shows that the error counts real lines and that commands already
    // read are dropped. Searching backward from position 0 matches only at the start of the
    // message.
    EXPECT_EQ(p.error.rfind("line 2: ", 0), 0u) << bad << ": " << p.error;
    EXPECT_TRUE(p.commands.empty());
  }
}

TEST(ScriptAds, CommandsWithNothingOnScreenStopTheRun) {
  testing::GameHarness game;
  ASSERT_TRUE(game.start());
  for (const char* line : {"ad watch", "ad close", "consent accept"}) {
    auto parsed = parse_script(line);
    ASSERT_EQ(parsed.commands.size(), 1u);
    // These lines parse without error; the refusal comes only on execution, when the freshly
    // started game has no ad or consent question to act on.
    const std::string error = game.app().execute(parsed.commands[0]);
    EXPECT_NE(error.find("line 1: no "), std::string::npos) << line << ": " << error;
  }
}

}  // namespace
}  // namespace bongaro::app
