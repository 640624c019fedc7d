/*
 * Checks how script text becomes a list of commands. A command holds its kind, its line number and
 * the fields that kind needs, such as seconds for a wait or both text and value for a slide. One
 * bad line rejects the whole script: the error starts with that line's number and the list comes
 * back empty.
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
  // The comment line and the blank line yield no command, which leaves twelve.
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
  // This line ended in a carriage return and a newline; the carriage return must not spoil the
  // number.
  EXPECT_EQ(r.commands[5].pad, 14);
  EXPECT_EQ(r.commands[10].kind, Kind::screenshot);
  EXPECT_EQ(r.commands[10].text, "out/shot.png");
  EXPECT_EQ(r.commands[11].kind, Kind::quit);
}

TEST(Script, TogglesSlidersIndexedNamesAndTheNavigationKeys) {
  auto r = parse_script(
      "toggle Canvas/dialogs/rankingDialog2/mainPlane/mask\n"
      "slide Canvas/dialogs/configDialog/volume 3.5\n"
      "press Canvas/dialogs/rankingDialog2/mainPlane/rankingList/buttonUnit[3]\n"
      "press skinItem[0]\n"
      "key tab\nkey left\nkey right\nkey up\nkey down\n");
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.commands.size(), 9u);
  EXPECT_EQ(r.commands[0].kind, Kind::toggle);
  EXPECT_EQ(r.commands[0].text, "Canvas/dialogs/rankingDialog2/mainPlane/mask");
  EXPECT_EQ(r.commands[1].kind, Kind::slide);
  EXPECT_EQ(r.commands[1].text, "Canvas/dialogs/configDialog/volume");
  EXPECT_FLOAT_EQ(r.commands[1].value, 3.5f);
  EXPECT_EQ(r.commands[2].text, "Canvas/dialogs/rankingDialog2/mainPlane/rankingList/buttonUnit[3]");
  const int keys[] = {43, 80, 79, 82, 81};  // by place, as SDL numbers them
  // The key commands begin at index 4, after the toggle, the slide and the two presses. The table
  // follows the script's order, so left (80) comes before right (79).
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.commands[static_cast<std::size_t>(4 + i)].scancode, keys[i]);
}

TEST(Script, BadLinesNameTheirLineAndKeepNothing) {
  // Only the start of each message is given, so the wording after it may change without breaking
  // the test.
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
      {"toggle\n", "line 1: toggle needs an object"},
      {"slide volume\n", "line 1: slide needs an object name or path and a value"},
      {"slide volume x\n", "line 1: slide needs an object name or path and a value"},
      {"slide 3\n", "line 1: slide needs an object name or path and a value"},
      {"press row[x]\n", "line 1: bad name \"row\""},
      {"press a/row[-1]/b\n", "line 1: bad name \"row\""},
      {"press row[2\n", "line 1: bad name \"row\""},
      {"press a//b\n", "line 1: bad name \"\""},
      {"key home\n", "line 1: key needs a letter"},
  };
  for (const Case& c : cases) {
    auto r = parse_script(c.text);
    // A search limited to position 0 makes this a prefix test.
    EXPECT_EQ(r.error.rfind(c.error_start, 0), 0u) << c.text << " -> " << r.error;
    EXPECT_TRUE(r.commands.empty()) << c.text;
  }
}
