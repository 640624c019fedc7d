// The ranking dialog in the running game: opening from the ranking button, the interstitial gate,
// the offline texts, the streak badge, the history rows, the name entry, and against the embedded
// backend today's rank and the renamed record.
#include "src/online/ranking_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/fade_group.h"
#include "src/online/history_button.h"
#include "src/online/ranking_dialog2.h"
#include "src/state/utc_time.h"
#include "tests/src/online/ranking_scene_fixture.h"

namespace bongaro::testing {
namespace {

std::vector<int> history_numbers(const RankingDialog& d) {
  std::vector<int> out;
  for (const auto& hb : d.hbs)
    if (HistoryButton* h = hb.get()) out.push_back(h->num);
  return out;
}

TEST(RankingDialog, OpensFromTheRankingButtonAndShowsTheLocalStateOffline) {
  GameHarness game(kFestival3);
  ASSERT_TRUE(game.start());
  settle_today(45);
  Key::SaveKingCnt(4);
  Key::SaveStraightwins(1);
  Key::SaveName("ボンゴ");
  ASSERT_NO_FATAL_FAILURE(start_playing(game));

  RankingDialog& d = ranking_dialog();
  EXPECT_FALSE(d.mainDialog->active_self());
  ASSERT_TRUE(game.press("rankingButton"));
  EXPECT_TRUE(d.mainDialog->active_self());
  game.run(0.2f);
  EXPECT_EQ(d.nameInput->text(), "ボンゴ");
  EXPECT_EQ(d.totalKingText->text, "4");
  EXPECT_FALSE(d.straightWinsText->object()->parent()->parent()->active_self());  // a streak of 1
  // Festival 3: three rows, newest first; today's rank cannot be fetched offline.
  EXPECT_EQ(history_numbers(d), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(RankingDialog::todayRank, -1);
  HistoryButton* today = d.hbs.front().get();
  EXPECT_EQ(today->rankText->text, "Loading...");
  EXPECT_EQ(today->scoreText->text, "45");
  EXPECT_EQ(today->numText_eng->text, "The 3rd Chest Beating Festival");
  HistoryButton* first = d.hbs.back().get();
  EXPECT_TRUE(first->absence->active_self());
  EXPECT_EQ(first->scoreText->text, "0");

  // Reopening rebuilds the rows and shows a streak of 2 on its badge.
  Key::SaveStraightwins(2);
  d.OpenMainDialog();
  game.run(0.2f);
  EXPECT_EQ(history_numbers(d).size(), 3u);
  EXPECT_TRUE(d.straightWinsText->object()->parent()->parent()->active_self());
  EXPECT_EQ(d.straightWinsText->text, "2連勝！");
}

TEST(RankingDialog, AsksForAnInterstitialAtMostEveryFiveMinutes) {
  GameHarness game(kFestival3);
  ASSERT_TRUE(game.start());
  settle_today();
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  RankingDialog& d = ranking_dialog();
  int asked = 0;
  d.displayInterstitial = [&asked](int n) {
    EXPECT_EQ(n, 0);
    ++asked;
  };
  // The first start put the next allowed moment 5 minutes after it.
  d.OpenMainDialog();
  EXPECT_EQ(asked, 0);

  Key::SaveAdTime(utc_text(engine::utc_now() - std::chrono::seconds(1)));
  d.OpenMainDialog();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Key::adTime(), utc_text(engine::utc_now() + std::chrono::minutes(5)));
  d.OpenMainDialog();
  game.run(2);
  d.OpenMainDialog();
  EXPECT_EQ(asked, 1);

  // A stored time that cannot be read does not keep the dialog shut: it counts as past.
  Key::SaveAdTime("not a time");
  d.mainDialog->set_active(false);
  d.OpenMainDialog();
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(d.mainDialog->active_self());
}

TEST(RankingDialog, TheNameEntryKeepsGoodNamesAndRefusesEmptyOnes) {
  GameHarness game(kFestival3);
  ASSERT_TRUE(game.start());
  settle_today();
  Key::SaveName("ゴリラ7");
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  RankingDialog& d = ranking_dialog();
  d.OpenMainDialog();
  game.run(0.2f);

  struct Case {
    const char* typed;
    const char* kept;  // the player name afterwards
    bool error;
  };
  const Case cases[] = {
      {"  ボンゴ\u3000", "ボンゴ", false},  // surrounding spaces go
      {"\u3000 ", "ボンゴ", true},          // nothing left: refused
      {"ゴリラのボス", "ゴリラのボス", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    d.nameInput->set_text_without_notify("");
    ASSERT_TRUE(d.nameInput->focus());
    engine::ui::send_text_input(c.typed);
    engine::ui::send_submit();
    EXPECT_EQ(Key::playername(), c.kept);
    EXPECT_EQ(d.nameInput->text(), c.kept);
    EXPECT_EQ(!d.nameError->text.empty(), c.error);
  }
  // The entry holds no more than 16 characters.
  ASSERT_TRUE(d.nameInput->focus());
  engine::ui::send_text_input("あいうえおかきくけこさしすせそたちつてと");
  engine::ui::send_submit();
  EXPECT_EQ(engine::ui::utf8_length(Key::playername()), 16);
}

TEST(RankingDialog, AgainstTheBackendShowsTodaysRankAndSendsTheNewName) {
  GameHarness game(kFestival3);
  game.options().no_backend = false;
  ASSERT_TRUE(game.start());
  settle_today(120);
  add_player("alpha", 500, kToday);
  add_player("beta", 200, kToday);
  add_player("gamma", 50, kToday);
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  game.run(2);  // registration and the first upload
  ASSERT_FALSE(Key::userid().empty());

  RankingDialog& d = ranking_dialog();
  d.OpenMainDialog();
  EXPECT_EQ(d.totalKingText->text, "Loading...");
  game.run(1);
  EXPECT_EQ(RankingDialog::todayRank, 3);
  EXPECT_EQ(d.hbs.front().get()->rankText->text, "#3");
  EXPECT_EQ(d.totalKingText->text, "0");

  ASSERT_TRUE(d.nameInput->focus());
  for (int i = 0; i < 8; ++i) engine::ui::send_backspace();
  engine::ui::send_text_input("ボス");
  engine::ui::send_submit();
  auto stored_name = [] {
    auto text = app::embedded_backend()->store().get_json("bongaro_user", Key::userid());
    return text ? nlohmann::json::parse(*text).value("name", "") : std::string("<no record>");
  };
  EXPECT_NE(stored_name(), "ボス");  // kept locally; sent with the next upload
  d.OpenMainDialog();
  game.run(1);
  EXPECT_EQ(stored_name(), "ボス");
}

}  // namespace
}  // namespace bongaro::testing

namespace bongaro::testing {
namespace {

TEST(RankingDialog, AHistoryRowOpensItsFestivalsListAPageAtATime) {
  GameHarness game(kFestival3);
  game.options().no_backend = false;
  ASSERT_TRUE(game.start());
  settle_today(5);
  for (int i = 1; i <= 9; ++i) add_player("p" + std::to_string(i), 100 * i, kToday);
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  game.run(2);
  ASSERT_TRUE(game.press("rankingButton"));
  game.run(1);
  ASSERT_TRUE(game.press("unitHistoryButton"));  // the first row: today's festival
  auto* row_button = ranking_dialog().hbs.front().get()->object()->get<engine::ui::Button>();
  EXPECT_FALSE(row_button->interactable);
  game.run(1);

  auto& list = game.component<RankingDialog2>("rankingDialog2");
  ASSERT_EQ(list.skinButtons.size(), 10u);
  engine::ui::Label* page = list.object()->find("mainPlane/pageText")->get<engine::ui::Label>();
  auto page_text = [page] { return page->text; };
  auto visible = [&](std::size_t i) {
    return list.skinButtons[i].get()->get<engine::ui::FadeGroup>()->alpha == 1.0f;
  };
  EXPECT_EQ(page_text(), "1 / 2");
  EXPECT_TRUE(visible(0));
  EXPECT_FALSE(visible(7));
  ASSERT_TRUE(game.press("nextPage"));
  game.frame();
  EXPECT_EQ(page_text(), "2 / 2");
  EXPECT_FALSE(visible(0));
  EXPECT_TRUE(visible(7));
  EXPECT_EQ(list.skinButtons[9].get()->find("Name")->get<engine::ui::Label>()->text, Key::playername());
  ASSERT_TRUE(game.press("nextPage"));  // no third page
  game.frame();
  EXPECT_EQ(page_text(), "2 / 2");
  game.run(4.1f);
  EXPECT_TRUE(row_button->interactable);
}

}  // namespace
}  // namespace bongaro::testing
