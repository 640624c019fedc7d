/*
 * Checks the script parser, which turns text into a list of commands, each carrying its kind, its
 * argument and its source line. The first test runs one script through all the basic commands, and
 * the second feeds it malformed lines. A script is accepted whole or not at all: on an error the
 * command list is empty.
 */
#include "app/bongaro/script.h"

#include <gtest/gtest.h>

using bongaro::app::parse_script;
using Kind = bongaro::app::ScriptCommand::Kind;

TEST(Script, ParsesEveryCommandWithCommentsAndBlankLines) {
  auto r = parse_script(
      "# a demo\n"
      "wait 1.5\n"
      "\n"
      "press titleButton   # first press\n"
      "press resultRewardDialog/close\n"
      "tap 0\n"
      "down 14\n"
      "up 14\r\n"
      "background\nforeground\noffline\nonline\n"
      "screenshot out/shot.png\n"
      "quit\n");
  ASSERT_EQ(r.error, "");
  // Fourteen lines give twelve commands, since the comment line and the blank line yield none.
  ASSERT_EQ(r.commands.size(), 12u);
  EXPECT_EQ(r.commands[0].kind, Kind::wait);
  EXPECT_FLOAT_EQ(r.commands[0].seconds, 1.5f);
  EXPECT_EQ(r.commands[0].line, 2);
  // The trailing comment and the spaces before it are not part of the name.
  EXPECT_EQ(r.commands[1].text, "titleButton");
  EXPECT_EQ(r.commands[2].text, "resultRewardDialog/close");
  EXPECT_EQ(r.commands[3].kind, Kind::tap);
  EXPECT_EQ(r.commands[3].pad, 0);
  EXPECT_EQ(r.commands[4].kind, Kind::down);
  EXPECT_EQ(r.commands[5].kind, Kind::up);
  // This line ends in a carriage return and a newline, and the return must not spoil the number.
  // Pad 14 is the highest accepted; 15 is refused in the next test.
  EXPECT_EQ(r.commands[5].pad, 14);
  EXPECT_EQ(r.commands[10].kind, Kind::screenshot);
  EXPECT_EQ(r.commands[10].text, "out/shot.png");
  EXPECT_EQ(r.commands[11].kind, Kind::quit);
}

TEST(Script, BadLinesNameTheirLineAndKeepNothing) {
  struct Case {
    const char* text;
    const char* error_start;
  };
  const Case cases[] = {
      {"wait\n", "line 1: wait needs seconds"},
      {"wait -1\n", "line 1: wait needs seconds"},
      {"wait 2s\n", "line 1: wait needs seconds"},
      {"wait nan\n", "line 1: wait needs seconds"},
      {"wait 1\ntap 15\n", "line 2: tap needs a pad number"},
      {"tap -1\n", "line 1: tap needs a pad number"},
      {"down x\n", "line 1: down needs a pad number"},
      {"press\n", "line 1: press needs an object"},
      {"quit now\n", "line 1: quit takes no argument"},
      {"\n\njump 3\n", "line 3: unknown command 'jump'"},
      {"screenshot\n", "line 1: screenshot needs a file"},
  };
  for (const Case& c : cases) {
    auto r = parse_script(c.text);
    EXPECT_EQ(r.error.rfind(c.error_start, 0), 0u) << c.text << " -> " << r.error;
    EXPECT_TRUE(r.commands.empty()) << c.text;
  }
}
