/*
 * Tests what happens when the festival number stored for the player differs from the one the clock
 * gives. The tests set the clock and, where needed, the stored state, press the title and follow
 * the chain in its order: reset of the day, result dialog, ticket reward dialog, opening notice,
 * play. Festival 123 is the one running on 2023-01-01 at 10:00 UTC, and the expected texts and
 * history slots build on that number. Key holds the persistent state, so values saved through it
 * have to be in place before the title is pressed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/object.h"
#include "engine/platform/preference_store.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "src/game/title_manager.h"
#include "src/online/rankbar.h"
#include "src/state/key.h"
#include "tests/src/game/festival_test_support.h"

namespace bongaro::testing {
namespace {

engine::ui::Label* reward_count() {
  engine::Object* o = title().resultRewardDialog->find("numText");
  return o ? o->get<engine::ui::Label>() : nullptr;
}

engine::Object* reward_close() { return title().resultRewardDialog->find("close"); }

// Closes the result dialog once it offers its close button, then the ticket reward dialog.
void close_result(GameHarness& game) {
  // The frame limit turns a button that fails to appear into a failed assertion instead of an
  // endless loop. An ASSERT in here leaves just this helper, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  for (int i = 0; i < 600 && !shown(title().resultClose); ++i) game.frame();
  ASSERT_TRUE(shown(title().resultClose));
  ASSERT_TRUE(game.press("resultClose"));
  ASSERT_TRUE(shown(title().resultRewardDialog));
  game.run(0.35f);  // its close button comes after a moment
  ASSERT_TRUE(game.press("Canvas/dialogs/resultRewardDialog/close"));
  game.frame();
}

// Closes the opening notice once it offers its close button.
void close_notice(GameHarness& game) {
  for (int i = 0; i < 600 && !shown(title().joinClose); ++i) game.frame();
  ASSERT_TRUE(shown(title().joinClose));
  ASSERT_TRUE(game.press("joinClose"));
  game.frame();
}

TEST(FestivalRollover, FirstStartShowsOnlyTheOpeningNotice) {
  GameHarness game("2023-01-01T10:00:00Z");
  ASSERT_TRUE(game.start());
  // A new player has -1 stored: the rollover still runs, but there is no ended festival to show a
  // result for.
  ASSERT_EQ(Key::today(), -1);
  const int tickets = Key::ticketNum();
  ASSERT_NO_FATAL_FAILURE(press_title(game));
  TitleManager& t = title();

  EXPECT_EQ(Key::today(), 123);
  EXPECT_FALSE(t.isGameStart) << "play waits for the dialogs";
  EXPECT_FALSE(shown(t.uiImage));
  EXPECT_FALSE(shown(t.result));
  ASSERT_TRUE(shown(t.noticeImage));
  EXPECT_EQ(t.textFestivalCnt->text, "第123回ボンガロ祭");
  EXPECT_EQ(t.textFestivalCnt_eng->text, "The 123rd Chest Beating Festival is Held!");
  EXPECT_FALSE(shown(t.joinClose)) << "the notice cannot be closed during its first second";
  game.run(1.0f);
  EXPECT_TRUE(shown(t.joinClose));

  ASSERT_TRUE(game.press("joinClose"));
  game.frame();
  EXPECT_TRUE(t.isGameStart);
  EXPECT_TRUE(shown(t.uiImage));
  EXPECT_FALSE(shown(t.result));
  EXPECT_EQ(Key::ticketNum(), tickets) << "no result, no tickets";
  EXPECT_FALSE(engine::preferences().has_key("isReview_first"));
  // Festival n uses history slot (n - 1) % 7, so 123 goes to slot 122 % 7 = 3.
  EXPECT_EQ(Key::historyDays()[(123 - 1) % 7], 123);

  // Play goes on without another rollover.
  game.run(2);
  EXPECT_TRUE(t.isGameStart);
  EXPECT_FALSE(shown(t.noticeImage));
}

TEST(FestivalRollover, TheReviewPromptWaitsUntilTheResultsRankHasShownForASecond) {
  // Set before start() and removed right after it: the address is taken up during the start, and
  // later tests in the same process must not find it in their environment.
  setenv("BONGARO_STORE_URL", "https://store.example/bongaro", 1);  // so that the prompt can show
  GameHarness game("2023-01-01T10:00:00Z");
  ASSERT_TRUE(game.start());
  unsetenv("BONGARO_STORE_URL");
  Key::SaveToday(120);
  Key::SaveDailyScore(42);
  ASSERT_NO_FATAL_FAILURE(press_title(game));
  TitleManager& t = title();
  ASSERT_TRUE(shown(t.result));
  // Offline: the rank's place reads the error a second after the result opens.
  for (int i = 0; i < 120 && t.resultMessage->text != "エラー / Error"; ++i) game.frame();
  ASSERT_EQ(t.resultMessage->text, "エラー / Error");
  EXPECT_EQ(engine::find("storeReview"), nullptr);
  // 0.8 s and then 1.1 s after the error text: the two checks enclose the moment at which the
  // prompt appears, one second after the text.
  game.run(0.8f);
  EXPECT_EQ(engine::find("storeReview"), nullptr) << "the rank stays readable for a second";
  game.run(0.3f);
  EXPECT_NE(engine::find("storeReview"), nullptr) << "then the first result asks for a review";
  EXPECT_FALSE(shown(t.resultClose));
  game.run(1.0f);
  EXPECT_TRUE(shown(t.resultClose)) << "the close button comes 2 s after the rank, as before";
}

TEST(FestivalRollover, ReturnAfterSomeFestivalsShowsTheLastOneHeldAndTheCurrentOne) {
  struct Case {
    int gap;
    bool queried;  // the ended festival still has its history slot
  };
  // The history has seven slots. With a gap of 6 the ended festival is 117 in slot 116 % 7 = 4,
  // still its own; with a gap of 7 it is 116 in slot 115 % 7 = 3, the very slot that 123 takes
  // over. So 6 is the last gap that is queried and 7 the first that is not.
  for (const Case& c : {Case{3, true}, Case{6, true}, Case{7, false}, Case{10, false}}) {
    SCOPED_TRACE("gap " + std::to_string(c.gap));
    GameHarness game("2023-01-01T10:00:00Z");
    ASSERT_TRUE(game.start());
    const int last = 123 - c.gap;
    Key::SaveToday(last);
    Key::SaveDailyScore(42);
    // A festival in between keeps whatever its slot held.
    Key::SaveAddHistory(9, 4, last + 1);
    const int tickets = Key::ticketNum();
    ASSERT_NO_FATAL_FAILURE(press_title(game));
    TitleManager& t = title();

    ASSERT_TRUE(shown(t.result));
    EXPECT_FALSE(shown(t.noticeImage));
    const std::string n = std::to_string(last);
    EXPECT_EQ(t.resultCnt->text, "第" + n + "回ボンガロ祭 結果発表!");
    // All four numbers take "th": 120, 117, 116 and also 113, which ends in a teen and so does not
    // become "113rd".
    EXPECT_EQ(t.resultTitle_eng->text, "The " + n + "th Chest Beating Festival Results!");
    EXPECT_FALSE(shown(t.resultClose));
    EXPECT_FALSE(shown(t.resultRank));
    if (c.queried) {
      // Offline: the service answers false without calling back.
      EXPECT_TRUE(game.log.contains("リザルト取得　DAY" + n + " -1"));
      EXPECT_FALSE(game.log.contains("7日過ぎてるので古すぎ"));
    } else {
      EXPECT_TRUE(game.log.contains("7日過ぎてるので古すぎ"));
      EXPECT_FALSE(game.log.contains("リザルト取得"));
    }
    EXPECT_TRUE(shown(t.resultMessage));
    EXPECT_EQ(t.resultMessage->text, "Loading...");
    game.run(1.05f);
    EXPECT_EQ(t.resultMessage->text, "エラー / Error");
    EXPECT_FALSE(shown(t.resultRank));
    // The ticket is stored as soon as the rank is settled, before any dialog is closed; the reward
    // dialog later just reports it.
    EXPECT_EQ(Key::ticketNum(), tickets + 1) << "one ticket for a result without a rank";
    EXPECT_EQ(engine::preferences().get_int("isReview_first"), 1);
    EXPECT_EQ(engine::preferences().get_int("isReview_top"), 0);
    // The first result waits 2 s for the review prompt before it can be closed.
    EXPECT_FALSE(shown(t.resultClose));
    game.run(2.0f);
    EXPECT_TRUE(shown(t.resultClose));

    ASSERT_TRUE(game.press("resultClose"));
    ASSERT_TRUE(shown(t.resultRewardDialog));
    EXPECT_EQ(reward_count()->text, "x1");
    // No closing it during its first 0.3 s.
    EXPECT_FALSE(shown(reward_close()));
    game.run(0.25f);
    EXPECT_FALSE(shown(reward_close()));
    game.run(0.1f);
    ASSERT_TRUE(shown(reward_close()));
    ASSERT_TRUE(game.press("Canvas/dialogs/resultRewardDialog/close"));
    game.frame();
    EXPECT_EQ(Key::ticketNum(), tickets + 1) << "given once";

    // Straight to the current festival: nothing for those in between.
    ASSERT_TRUE(shown(t.noticeImage));
    EXPECT_FALSE(shown(t.result));
    EXPECT_EQ(t.textFestivalCnt->text, "第123回ボンガロ祭");
    ASSERT_NO_FATAL_FAILURE(close_notice(game));
    EXPECT_TRUE(t.isGameStart);
    EXPECT_FALSE(shown(t.result));
    // The slot of festival last + 1 is ((last + 1) - 1) % 7 = last % 7. For last = 120 that is
    // slot 1, which still holds festival 121 and its score of 9, so a skipped festival is neither
    // cleared nor filled in.
    EXPECT_EQ(Key::historyDays()[static_cast<std::size_t>(last % 7)], last + 1);
    EXPECT_EQ(Key::historyScores()[static_cast<std::size_t>(last % 7)], 9);
    EXPECT_EQ(Key::historyDays()[(123 - 1) % 7], 123);
    EXPECT_EQ(Key::historyScores()[(123 - 1) % 7], 0);
  }
}

TEST(FestivalRollover, TicketsSurviveAGameClosedOnTheResult) {
  GameHarness game("2023-01-01T10:00:00Z");
  ASSERT_TRUE(game.start());
  Key::SaveToday(122);
  const int tickets = Key::ticketNum();
  ASSERT_NO_FATAL_FAILURE(press_title(game));
  // Long enough for the error text and the ticket that comes with it, while the result dialog is
  // left open.
  game.run(1.1f);
  ASSERT_TRUE(shown(title().result));
  ASSERT_EQ(title().resultMessage->text, "エラー / Error");

  // Closed on the result dialog: the next start is already on the new festival.
  ASSERT_TRUE(game.restart("2023-01-01T10:01:00Z"));
  EXPECT_EQ(Key::ticketNum(), tickets + 1);
  ASSERT_NO_FATAL_FAILURE(press_title(game));
  EXPECT_TRUE(title().isGameStart) << "no second rollover";
  EXPECT_FALSE(shown(title().result));
}

TEST(FestivalRollover, AClockSetBackADayRollsBackToThatFestival) {
  GameHarness game("2023-01-01T10:00:00Z");
  ASSERT_TRUE(game.start());
  // One festival ahead of the clock. A rollover is due when the stored number differs, not just
  // when it is lower.
  Key::SaveToday(124);
  Key::SaveDailyScore(40);
  Key::SaveAddHistory(77, 2, 123);  // what an earlier pass through festival 123 left
  ASSERT_NO_FATAL_FAILURE(press_title(game));

  EXPECT_EQ(Key::today(), 123);
  EXPECT_EQ(Key::dailyScore(), 0);
  // Slot 3 held 77 points and rank 2 for festival 123; entering it again empties the slot, so the
  // festival starts over from zero.
  EXPECT_EQ(Key::historyScores()[(123 - 1) % 7], 0);
  EXPECT_EQ(Key::historyRanks()[(123 - 1) % 7], 0);
  EXPECT_EQ(title().resultCnt->text, "第124回ボンガロ祭 結果発表!");
  EXPECT_TRUE(game.log.contains("リザルト取得　DAY124 -1"));
  ASSERT_NO_FATAL_FAILURE(close_result(game));
  EXPECT_EQ(title().textFestivalCnt->text, "第123回ボンガロ祭");
}

TEST(FestivalRollover, ResetsTheDayAndLeavesTheRest) {
  GameHarness game("2023-01-01T10:00:00Z");
  ASSERT_TRUE(game.start());
  Key::SaveToday(122);
  Key::SaveDailyScore(50);
  // Both start from values the reset has to change, 0 to 3 and 0 to 1, while the gauge, tickets
  // and skin below must come through the rollover as they are, apart from the one ticket for the
  // result.
  Key::SaveAddnokori(0);
  Key::SaveDistributeFlag(0);
  Key::SaveTaruGauge(77);
  Key::SaveTicketNum(2);
  Key::SaveAddSkins(3);
  // Marks the first-result prompt as already used, which removes the pause it adds before the
  // result can be closed.
  engine::preferences().set_int("isReview_first", 1);
  // A troop member, so that its departure is announced.
  engine::Object* member = engine::Object::create("troopMember");
  TitleManager::gorillas().push_back(member);
  // Declared after game and therefore destroyed before it: the shared troop list is emptied on
  // every way out of the test, a failed ASSERT included, before the harness is torn down.
  struct Cleanup {
    ~Cleanup() { TitleManager::gorillas().clear(); }
  } cleanup;

  Rankbar& bars = *title().object()->get<Rankbar>();
  // Two bars as the previous festival would have left them. The scores and ids are static and
  // countOld belongs to the component, so the reset has to clear both places.
  Rankbar::ranking_scores = {90, 40};
  Rankbar::ranking_ids = {"a", "b"};
  bars.countOld = 2;

  ASSERT_NO_FATAL_FAILURE(press_title(game));
  TitleManager& t = title();
  // All of the reset happens at once, before any dialog closes.
  EXPECT_EQ(Key::today(), 123);
  EXPECT_EQ(Key::dailyScore(), 0);
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), 0);
  EXPECT_EQ(Key::addnokori(), 3);
  EXPECT_EQ(Key::distributeFlag(), 1);
  EXPECT_EQ(Key::historyDays()[(123 - 1) % 7], 123);
  EXPECT_EQ(Key::historyScores()[(122 - 1) % 7], 50) << "the ended festival keeps its score";
  EXPECT_FALSE(shown(t.uiImage));
  EXPECT_FALSE(shown(t.walkawayDialog));
  EXPECT_TRUE(Rankbar::ranking_scores.empty()) << "yesterday's ranking bars are gone";
  EXPECT_TRUE(Rankbar::ranking_ids.empty());
  EXPECT_EQ(bars.countOld, 0);

  // Not the first result: no review pause, so the result closes a second after the rank failed.
  game.run(1.1f);
  EXPECT_TRUE(shown(t.resultClose));
  ASSERT_NO_FATAL_FAILURE(close_result(game));
  ASSERT_NO_FATAL_FAILURE(close_notice(game));

  EXPECT_TRUE(t.isGameStart);
  EXPECT_TRUE(shown(t.uiImage));
  EXPECT_TRUE(shown(t.walkawayDialog)) << "the troop leaves while play has resumed";
  game.run(1.9f);
  EXPECT_TRUE(shown(t.walkawayDialog));
  game.run(0.2f);
  EXPECT_FALSE(shown(t.walkawayDialog));

  EXPECT_EQ(Key::taru_gauge(), 77);
  EXPECT_EQ(Key::ticketNum(), 3);
  ASSERT_EQ(Key::skins().size(), 1u);
  EXPECT_EQ(Key::today(), 123);
}

TEST(FestivalRollover, TheDayChangesAtThreeInTheAfternoonUtcDuringPlay) {
  GameHarness game("2023-01-01T14:59:50Z");
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  ASSERT_EQ(Key::today(), 123);
  title().AddPointEffect(12, false);

  // The clock starts at 14:59:50. After these 8 s the festival is unchanged and the 12 points
  // stand; the next 2 s carry the clock over 15:00, and the rollover interrupts running play
  // without a press of the title.
  game.run(8);
  EXPECT_TRUE(title().isGameStart);
  EXPECT_EQ(Key::dailyScore(), 12);
  game.run(2);
  EXPECT_EQ(Key::today(), 124);
  EXPECT_EQ(Key::dailyScore(), 0);
  EXPECT_EQ(Key::historyScores()[(123 - 1) % 7], 12);
  EXPECT_TRUE(shown(title().result));
  EXPECT_EQ(title().resultTitle_eng->text, "The 123rd Chest Beating Festival Results!");
  ASSERT_NO_FATAL_FAILURE(close_result(game));
  EXPECT_EQ(title().textFestivalCnt_eng->text, "The 124th Chest Beating Festival is Held!");
  ASSERT_NO_FATAL_FAILURE(close_notice(game));
  EXPECT_TRUE(title().isGameStart);
}

TEST(FestivalRollover, TheRankComesFromTheRankingService) {
  GameHarness game("2023-01-01T10:00:00Z");
  game.options().no_backend = false;  // the game's own embedded backend
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(press_title(game));
  ASSERT_NO_FATAL_FAILURE(close_notice(game));
  for (int i = 0; i < 600 && Key::userid().empty(); ++i) game.frame();
  ASSERT_FALSE(Key::userid().empty()) << "the player registers with the backend";
  title().AddPointEffect(30, false);
  const int tickets = Key::ticketNum();

  // The next day: festival 123 was the only one played, so the player is first.
  ASSERT_TRUE(game.restart("2023-01-02T10:00:00Z"));
  ASSERT_NO_FATAL_FAILURE(press_title(game));
  TitleManager& t = title();
  for (int i = 0; i < 600 && !shown(t.resultRank); ++i) game.frame();
  ASSERT_TRUE(shown(t.resultRank));
  EXPECT_EQ(t.resultRank->text, "#1");
  EXPECT_FALSE(shown(t.resultMessage));
  EXPECT_TRUE(game.log.contains("リザルト取得　DAY123 1"));
  // The first result takes the first-result prompt; the first win's prompt is still to come.
  EXPECT_EQ(engine::preferences().get_int("isReview_first"), 1);
  EXPECT_EQ(engine::preferences().get_int("isReview_top"), 0);
  ASSERT_NO_FATAL_FAILURE(close_result(game));
  // First place gives 3 tickets, against 1 for a result without a rank.
  EXPECT_EQ(Key::ticketNum(), tickets + 3);
  ASSERT_NO_FATAL_FAILURE(close_notice(game));

  ASSERT_TRUE(game.restart("2023-01-03T10:00:00Z"));
  ASSERT_NO_FATAL_FAILURE(press_title(game));
  for (int i = 0; i < 600 && !shown(title().resultRank); ++i) game.frame();
  EXPECT_EQ(title().resultRank->text, "#1");
  // isReview_first was used up by the result of the day before, so this second win is the one that
  // sets isReview_top.
  EXPECT_EQ(engine::preferences().get_int("isReview_top"), 1);
  ASSERT_NO_FATAL_FAILURE(close_result(game));
  EXPECT_EQ(Key::ticketNum(), tickets + 6);
}

}  // namespace
}  // namespace bongaro::testing
