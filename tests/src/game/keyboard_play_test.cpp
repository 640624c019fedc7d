#include "src/game/keyboard_play.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/keys.h"
#include "src/performance/bongaro_manager.h"
#include "src/state/key.h"
#include "tests/src/game/festival_test_support.h"

namespace bongaro::testing {
namespace {

namespace sc = engine::ui::scancode;

class KeyboardPlayTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(game.start()); }

  KeyboardPlay& play() { return game.component<KeyboardPlay>("TitleManager"); }
  engine::Object* pad(int id) { return title().bongaro->audios[static_cast<std::size_t>(id)]->object(); }
  // A stroke of a key between frames, as the window delivers it.
  void down(char c) { key(sc::letter(c), true); }
  void up(char c) { key(sc::letter(c), false); }
  void key(int scancode, bool is_down) {
    engine::ui::send_key({scancode, is_down});
    game.frame();
  }
  void stroke(int scancode) {
    key(scancode, true);
    key(scancode, false);
  }
  void beat_lockout_passes() { game.run(0.2f); }

  GameHarness game;
};

TEST_F(KeyboardPlayTest, ThreeRowsOfKeysPlayThePadsAsTheyLieOnScreen) {
  // The top row of pads holds the high notes (10-14), the bottom row the low ones (0-4).
  const struct {
    char key;
    int pad;
  } cases[] = {{'q', 10}, {'w', 11}, {'t', 14}, {'a', 5}, {'g', 9}, {'z', 0}, {'c', 2}, {'b', 4}};
  for (const auto& c : cases) EXPECT_EQ(play().PadFor(sc::letter(c.key)), c.pad) << c.key;
  EXPECT_EQ(play().PadFor(sc::letter('p')), -1);
  EXPECT_EQ(play().PadFor(sc::space), -1);

  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  game.run(0.5f);
  const float before = Key::dailyScoreF();
  down('z');
  EXPECT_TRUE(title().bongaro->audios[0]->is_playing()) << "Z plays the bottom left pad";
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), before + 1);
  up('z');
}

TEST_F(KeyboardPlayTest, KeysPressAndReleaseAsAPointerWould) {
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  game.run(0.5f);
  const float start = Key::dailyScoreF();
  down('q');
  beat_lockout_passes();
  down('w');  // Q still held: W's note plays, no beat
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), start + 1);
  EXPECT_TRUE(title().bongaro->audios[11]->is_playing());
  up('q');  // a release opens beats again
  up('w');
  beat_lockout_passes();
  down('e');
  up('e');
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), start + 2);

  // Under an open dialog the keys reach the pads no more than a finger would.
  ASSERT_TRUE(game.press("zodezerButton"));
  beat_lockout_passes();
  down('r');
  up('r');
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), start + 2);
}

TEST_F(KeyboardPlayTest, SpaceAndEnterPressTheTitle) {
  Key::SaveToday(festival_number(engine::utc_now()));
  game.frame();
  stroke(sc::space);
  EXPECT_TRUE(title().isStartTitle);
  EXPECT_FALSE(title().isStartTitle2);
  stroke(sc::enter);
  EXPECT_TRUE(title().isStartTitle2);
  game.run(0.5f);
  EXPECT_TRUE(title().isGameStart);
}

TEST_F(KeyboardPlayTest, EscapeClosesTheDialogOnTopAndOtherwiseCallsItsHook) {
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  int hooked = 0;
  play().onEscapeWithoutDialog = [&hooked] { ++hooked; };
  title().DialogOpenBuff();
  ASSERT_TRUE(game.press("zodezerButton"));
  engine::Object* quiz = engine::find("Canvas/dialogs/zodezerCheck");
  ASSERT_NE(quiz, nullptr);
  EXPECT_EQ(play().TopDialog(), quiz);

  stroke(sc::escape);
  EXPECT_FALSE(quiz->active_self()) << "the quiz, drawn over the buff dialog, closes first";
  EXPECT_TRUE(shown(title().buffDialog));
  EXPECT_EQ(hooked, 0);
  stroke(sc::escape);
  EXPECT_FALSE(shown(title().buffDialog));
  EXPECT_EQ(play().TopDialog(), nullptr);
  stroke(sc::escape);
  EXPECT_EQ(hooked, 1);
}

TEST_F(KeyboardPlayTest, EscapeWithNoDialogOpenBringsUpTheOptionsAndClosesThemAgain) {
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  ASSERT_EQ(play().TopDialog(), nullptr);
  stroke(sc::escape);
  engine::Object* options = play().TopDialog();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->name(), "configDialog");
  stroke(sc::escape);
  EXPECT_FALSE(options->active_self());
}

TEST_F(KeyboardPlayTest, PadsShowTheirKeysOnceAKeyboardIsUsed) {
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  auto hint = [&](int id) { return pad(id)->find(KeyboardPlay::kHintName); };
  ASSERT_NE(hint(10), nullptr);
  for (int id = 0; id < 15; ++id) EXPECT_FALSE(hint(id)->active_self()) << id;
  ASSERT_TRUE(game.command("tap 3"));
  EXPECT_FALSE(hint(3)->active_self()) << "a finger shows no keys";

  stroke(sc::letter('g'));
  for (int id = 0; id < 15; ++id) EXPECT_TRUE(hint(id)->active_self()) << id;
  EXPECT_EQ(hint(10)->get<engine::ui::Label>()->text, "Q");
  EXPECT_EQ(hint(4)->get<engine::ui::Label>()->text, "B");
}

}  // namespace
}  // namespace bongaro::testing
