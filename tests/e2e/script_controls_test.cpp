// Scripts reach every kind of control of the running game: a row among several of one name, the
// "Hide names" toggle and the volume slider; and they stop with a reason where they cannot act.
#include <gtest/gtest.h>

#include <string>

#include "app/bongaro/script.h"
#include "app/bongaro/script_paths.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/platform/preference_store.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "src/game/festival_calendar.h"
#include "src/online/profile_dialog.h"
#include "src/state/key.h"
#include "tests/support/game_harness.h"
#include "tests/support/ranking_players.h"

namespace bongaro::testing {
namespace {

constexpr const char* kList = "Canvas/dialogs/rankingDialog2/mainPlane/rankingList";

std::string run_line(GameHarness& game, const std::string& line) {
  auto parsed = app::parse_script(line);
  if (!parsed.error.empty()) return parsed.error;
  return game.app().execute(parsed.commands.at(0));
}

std::string row_name(int shown) {
  engine::Object* row = app::find_script_object(std::string(kList) + "/buttonUnit[" + std::to_string(shown) + "]");
  return row ? row->find("Name")->get<engine::ui::Label>()->text : "";
}

TEST(ScriptControls, RowsByIndexTheNamesToggleAndTheVolumeSlider) {
  GameHarness game;
  game.options().no_backend = false;
  const int festival = festival_number(*game.options().utc);
  seed_players(game.data_dir() / "backend", festival, ten_players());
  ASSERT_TRUE(game.start());
  Key::SaveToday(festival);
  game.frame();
  ASSERT_TRUE(game.press("titleButton"));
  ASSERT_TRUE(game.press("titleButton"));
  game.run(2);
  ASSERT_TRUE(game.press("rankingButton"));
  game.run(2);
  ASSERT_TRUE(game.press("unitHistoryButton"));
  game.run(2);

  // The third row shown is the third player, and its press opens that player's profile.
  ASSERT_EQ(row_name(0), "キング");
  ASSERT_EQ(row_name(2), "ボンゴ");
  ASSERT_TRUE(game.command(std::string("press ") + kList + "/buttonUnit[2]"));
  game.run(2);
  auto& profile = game.component<ProfileDialog>("Canvas/dialogs/profileDialog");
  EXPECT_EQ(profile.nameText->text, "ボンゴ");
  ASSERT_TRUE(game.press("Canvas/dialogs/profileDialog/close"));
  EXPECT_EQ(run_line(game, std::string("press ") + kList + "/buttonUnit[40]"),
            std::string("line 1: no active object named \"") + kList + "/buttonUnit[40]\"");

  // "Hide names": on, the list masks the names; off again, they come back.
  const std::string mask = "Canvas/dialogs/rankingDialog2/mainPlane/mask";
  ASSERT_TRUE(game.command("toggle " + mask));
  game.run(1);
  EXPECT_TRUE(game.component<engine::ui::Toggle>(mask).is_on());
  EXPECT_NE(row_name(0), "キング");
  ASSERT_TRUE(game.command("toggle " + mask));
  game.run(1);
  EXPECT_FALSE(game.component<engine::ui::Toggle>(mask).is_on());
  EXPECT_EQ(row_name(0), "キング");
  EXPECT_EQ(run_line(game, "toggle rankingButton"), "line 1: \"rankingButton\" is not a toggle");
  ASSERT_TRUE(game.press("Canvas/dialogs/rankingDialog2/close"));
  ASSERT_TRUE(game.press("Canvas/dialogs/rankingDialog/close"));

  // The options' volume, within its range 0 to 10.
  ASSERT_TRUE(game.press("configButton"));
  game.run(0.6f);
  const std::string volume = "Canvas/dialogs/configDialog/volume";
  ASSERT_TRUE(game.command("slide " + volume + " 3"));
  EXPECT_FLOAT_EQ(game.component<engine::ui::Slider>(volume).value(), 3);
  EXPECT_EQ(run_line(game, "slide " + volume + " 11"), "line 1: \"" + volume + "\" takes 0 to 10");
  EXPECT_EQ(run_line(game, "slide configButton 1"), "line 1: \"configButton\" is not a slider");
  EXPECT_FLOAT_EQ(game.component<engine::ui::Slider>(volume).value(), 3);
}

}  // namespace
}  // namespace bongaro::testing
