/*
 * Checks what the player earns for the time the game is away, whether it was in the background or
 * closed. Leaving stores the departure time; returning or starting again compares it with the
 * clock and puts the earnings into leavePoint. Play then moves them into a dialog, and they reach
 * the day's score after that dialog is closed. A change of festival, a clock set back, a damaged
 * time or the share sheet's trip give nothing. The simulated clock makes long absences instant.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/platform/folders.h"
#include "engine/platform/preference_store.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "src/ads/ad_manager.h"
#include "src/game/title_manager.h"
#include "src/state/key.h"
#include "src/state/utc_time.h"
#include "tests/src/game/festival_test_support.h"

namespace bongaro::testing {
namespace {

using std::chrono::seconds;

// Counts lines that contain the text anywhere. The lines are kept in a local so that begin and end
// belong to the same container.
long count_lines(const GameHarness& game, const std::string& text) {
  const auto lines = game.log.lines();
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Goes to the background, lets `away` pass on the clock without a frame (as a phone does while the
// game is away), and comes back.
void leave_for(GameHarness& game, seconds away) {
  ASSERT_TRUE(game.command("background"));
  // Has to happen between the two commands: the departure is stored with the old time, and the
  // return must find the new one.
  engine::set_simulated_utc(engine::utc_now() + away);
  ASSERT_TRUE(game.command("foreground"));
}

TEST(LeaveAndReturn, EachFullTwentySecondsAwayEarnThreePointsAndOnePerMember) {
  struct Case {
    int away;
    int members;
    int points;
  };
  // Points are the full 20 s spans times (3 + members): 59 s hold 2 spans, so 2 x 3 = 6; 20 s with
  // two members give 1 x 5 = 5; 19 s hold none; 7200 s hold 360, so 1080.
  for (const Case& c : {Case{59, 0, 6}, Case{20, 2, 5}, Case{19, 0, 0}, Case{7200, 0, 1080}}) {
    SCOPED_TRACE("away " + std::to_string(c.away) + " s with " + std::to_string(c.members));
    GameHarness game;
    ASSERT_TRUE(game.start());
    ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
    TitleManager& t = title();
    for (int i = 0; i < c.members; ++i) t.ZodezerCopyAdd(-1, false);

    ASSERT_NO_FATAL_FAILURE(leave_for(game, seconds(c.away)));
    EXPECT_TRUE(game.log.contains("ゴリラ達のボンガロ数 " + std::to_string(c.points) + " " + std::to_string(c.members)));
    EXPECT_EQ(shown(t.leaveImage), c.points > 0) << "the dialog opens at the next step of play";
    if (c.points == 0) continue;
    const std::string n = std::to_string(c.points);
    EXPECT_EQ(t.leaveText->text, "祭の放置時間にゴリラは" + n + "点\nボンガロで稼ぎました！");
    EXPECT_EQ(t.leaveText_eng->text, "Earned " + n + " points while leaving the app alone!");
    EXPECT_EQ(t.leavePoint, 0) << "taken by the dialog";
  }
}

TEST(LeaveAndReturn, TheEarningsAreCreditedWhenTheDialogIsClosed) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  TitleManager& t = title();
  const int score = Key::dailyScore(), gauge = Key::taru_gauge();

  ASSERT_NO_FATAL_FAILURE(leave_for(game, std::chrono::hours(2)));
  ASSERT_TRUE(shown(t.leaveImage));
  EXPECT_EQ(t.leaveText_eng->text, "Earned 1080 points while leaving the app alone!");
  EXPECT_FALSE(shown(t.leaveClose)) << "no closing during the first second";
  game.run(1.05f);
  ASSERT_TRUE(shown(t.leaveClose));
  game.run(3);
  EXPECT_EQ(Key::dailyScore(), score) << "nothing before the dialog closes";

  ASSERT_TRUE(game.press("leaveClose"));
  EXPECT_FALSE(shown(t.leaveImage));
  // 0.1 s and then 0.25 s after the press: the credit follows the closing with a short delay, and
  // the two checks enclose it.
  game.run(0.1f);
  EXPECT_EQ(Key::dailyScore(), score);
  game.run(0.15f);
  EXPECT_EQ(Key::dailyScore(), score + 1080);
  EXPECT_EQ(Key::taru_gauge(), std::min(gauge + 1080, t.taruGaugeMax()));
  game.run(1);
  EXPECT_EQ(Key::dailyScore(), score + 1080) << "credited once";
}

TEST(LeaveAndReturn, GoingToTheBackgroundPutsTheProgressOnDiskAtOnce) {
  GameHarness game("2023-01-01T10:00:00Z");
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  game.run(1);  // the title pictures fade away and free the pads
  ASSERT_TRUE(game.command("tap 1"));
  game.run(0.2f);  // past the beat lockout
  ASSERT_TRUE(game.command("tap 2"));
  const std::string departure = utc_text(engine::utc_now());
  ASSERT_TRUE(game.command("background"));
  ASSERT_TRUE(game.command("background"));  // a repeated notice changes nothing

  // What a killed process leaves behind: the file as it is now.
  auto on_disk = engine::PreferenceStore::open(engine::preferences_path());
  ASSERT_TRUE(on_disk);
  // One point for each of the two taps. The second store was read from the file, so this would
  // fail if the score were still just in memory.
  EXPECT_EQ(on_disk->get_int("dailyScore"), 2);
  EXPECT_EQ(on_disk->get_string("pauseTime"), departure);
  EXPECT_EQ(count_lines(game, "GameLeave save"), 1);
}

TEST(LeaveAndReturn, AcrossTheDailyChangeThereAreNoEarningsButTheRollover) {
  GameHarness game("2023-01-01T14:59:00Z");
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  TitleManager& t = title();
  ASSERT_EQ(Key::today(), 123);

  // 14:59:00 plus 120 s is past 15:00 UTC. Within one festival the same absence would have earned
  // 6 x 3 = 18 points.
  ASSERT_NO_FATAL_FAILURE(leave_for(game, seconds(120)));
  EXPECT_TRUE(game.log.contains("leavePoint=0"));
  EXPECT_FALSE(game.log.contains("ゴリラ達のボンガロ数"));
  EXPECT_FALSE(shown(t.leaveImage));
  EXPECT_EQ(Key::today(), 124) << "the rollover runs instead";
  EXPECT_TRUE(shown(t.result));
}

TEST(LeaveAndReturn, AClockSetBackGivesNothingAndPostponesTheUpload) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  TitleManager& t = title();
  ASSERT_TRUE(game.command("background"));
  // Read after the departure, since the return adds the time away to this timer; here that is
  // about -300 s, which moves the next upload further off.
  const float timer = t.autoUserUpdateTime;
  engine::set_simulated_utc(engine::utc_now() - seconds(300));
  ASSERT_TRUE(game.command("foreground"));
  // The departure is stored in whole seconds, so the time away is a fraction shorter.
  EXPECT_NEAR(t.autoUserUpdateTime, timer - 300, 1.0f);
  EXPECT_FALSE(shown(t.leaveImage));
  game.run(1);
  EXPECT_FALSE(shown(t.leaveImage));
}

TEST(LeaveAndReturn, TheShareSheetsRoundTripIsNoAbsence) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  TitleManager& t = title();
  const std::string pause = Key::pauseTime();
  const long returns = count_lines(game, "GameReturn");
  AdManager::isLeave = true;  // set by the share operation just before the sheet opens
  ASSERT_TRUE(game.command("background"));
  EXPECT_EQ(Key::pauseTime(), pause) << "no departure recorded";
  // Ten minutes would be 30 spans and 90 points if they counted as time away.
  engine::set_simulated_utc(engine::utc_now() + seconds(600));
  ASSERT_TRUE(game.command("foreground"));
  EXPECT_FALSE(AdManager::isLeave) << "the return clears it";
  EXPECT_FALSE(game.log.contains("GameLeave save"));
  EXPECT_EQ(count_lines(game, "GameReturn"), returns);
  game.run(0.5f);
  EXPECT_FALSE(shown(t.leaveImage));
}

TEST(LeaveAndReturn, AQuitIsALeaveAndItsEarningsComeAfterTheTitle) {
  GameHarness game("2023-01-01T10:00:00Z");
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  const int score = Key::dailyScore();

  ASSERT_TRUE(game.restart("2023-01-01T10:02:10Z"));  // some 129 s after the quit, with the start-up
  TitleManager& t = title();
  EXPECT_FALSE(shown(t.leaveImage)) << "not during the title";
  ASSERT_NO_FATAL_FAILURE(press_title(game));
  ASSERT_TRUE(shown(t.leaveImage));
  // 129 s hold 6 full spans, so 6 x 3 = 18; any absence from 120 s to just under 140 s gives the
  // same, which leaves room for the start-up time.
  EXPECT_EQ(t.leaveText_eng->text, "Earned 18 points while leaving the app alone!");
  game.run(1.1f);
  ASSERT_TRUE(game.press("leaveClose"));
  game.run(0.3f);
  EXPECT_EQ(Key::dailyScore(), score + 18);
}

TEST(LeaveAndReturn, AStartPaysTheTroopThatComesBackWithTheSavedState) {
  struct Case {
    int members;
    int points;  // 2 h away: 360 x (members + 3)
  };
  for (const Case& c : {Case{0, 1080}, Case{2, 1800}}) {
    SCOPED_TRACE(std::to_string(c.members) + " members");
    GameHarness game("2023-01-01T10:00:00Z");
    ASSERT_TRUE(game.start());
    ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
    for (int i = 0; i < c.members; ++i) title().ZodezerCopyAdd(-1, false);
    ASSERT_EQ(static_cast<int>(Key::addSkins().elements().size()), c.members);

    // Around noon is still before the daily change at 15:00 UTC, so the absence counts; the
    // start-up may take up to 19 s more without adding a span to the 360.
    ASSERT_TRUE(game.restart(utc_text(engine::utc_now() + std::chrono::hours(2))));
    game.frame();  // the scene's start-up
    // The members have to be back before the earnings are worked out: with an empty troop the
    // second case would give 1080 instead of 1800.
    EXPECT_EQ(title().GetG(), c.members) << "the troop came back";
    EXPECT_TRUE(game.log.contains("ゴリラ達のボンガロ数 " + std::to_string(c.points) + " " + std::to_string(c.members)));
    EXPECT_EQ(title().leavePoint, c.points);
  }
}

TEST(LeaveAndReturn, ADamagedDepartureTimeIsNoDeparture) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  ASSERT_TRUE(game.command("background"));
  // Replaces the time just stored with text that cannot be read as one. The return then skips the
  // calculation, so not even a line with zero points is logged.
  Key::SavePauseTime("yesterday-ish");
  ASSERT_TRUE(game.command("foreground"));
  EXPECT_FALSE(game.log.contains("ゴリラ達のボンガロ数"));
  EXPECT_FALSE(shown(title().leaveImage));
}

}  // namespace
}  // namespace bongaro::testing
