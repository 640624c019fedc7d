// History rows: their titles, and the rank and score texts for every rank code and for today's
// festival while its rank is fetched and once it arrives.
#include "src/online/history_button.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/platform/preference_store.h"
#include "engine/ui/graphic.h"
#include "src/online/ranking_dialog.h"
#include "src/online/ranking_dialog2.h"
#include "src/state/key.h"

namespace bongaro {
namespace {

// The current festival. Rows for other days are derived from it, so kToday - 9 is festival 121,
// which no test stores.
constexpr int kToday = 130;

// Builds a single row by hand: the button sits on the row object, while each label and the absence
// mark gets a child object of its own and so can be shown or hidden separately. A test sets
// hb->num and steps a frame to have the texts rewritten.
class HistoryButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::set_preferences(&store);
    Key::Init();
    Key::SaveToday(kToday);
    Key::SaveAddHistory(0, 0, kToday);
    Key::SaveDailyScore(77);
    // A static that outlives the fixture, so it is reset before and after each test; -1 means that
    // today's rank has not arrived.
    RankingDialog::todayRank = -1;
    engine::Object* row = engine::Object::create("row");
    hb = &row->add<HistoryButton>();
    hb->numText = &engine::Object::create("numText", row)->add<engine::ui::Label>();
    hb->numText_eng = &engine::Object::create("numText_eng", row)->add<engine::ui::Label>();
    hb->rankText = &engine::Object::create("rankText", row)->add<engine::ui::Label>();
    hb->scoreText = &engine::Object::create("scoreText", row)->add<engine::ui::Label>();
    hb->absence = engine::Object::create("absence", row);
  }
  void TearDown() override {
    RankingDialog::todayRank = -1;
    // The store is a member of this fixture and goes away with it, so the global pointer to it is
    // cleared first.
    engine::set_preferences(nullptr);
  }
  void step() { engine.step(0.02f); }

  bool rank_shown() const { return hb->rankText->object()->active_self(); }
  bool absence_shown() const { return hb->absence->active_self(); }

  engine::PreferenceStore store;
  engine::Engine engine;
  HistoryButton* hb = nullptr;
};

TEST_F(HistoryButtonTest, RankTextsFollowTheRankCodes) {
  struct Case {
    const char* what;
    int num;
    std::optional<int> slot_rank;  // nullopt: the festival is not in the history ring
    int today_rank;                // RankingDialog::todayRank
    const char* rank_text;         // nullptr: the rank is hidden and the absence mark shown
    const char* score_text;
  };
  // A past festival takes its rank from its ring slot: 12 gives #12, 0 a loading text with a
  // trailing space, -1 an error and -2 the absence mark. Today's rank comes from todayRank
  // instead, and its score, 77, from the daily score and not from the 0 that SetUp put in the
  // ring.
  const Case cases[] = {
      {"not in the ring", kToday - 9, std::nullopt, -1, nullptr, "0"},
      {"not settled", kToday - 1, 0, -1, "Loading... ", "41"},
      {"query failed", kToday - 2, -1, -1, "エラー / Error", "41"},
      {"no rank", kToday - 3, -2, -1, nullptr, "41"},
      {"settled", kToday - 4, 12, -1, "#12", "41"},
      {"today while fetching", kToday, 0, -1, "Loading...", "77"},
      {"today delivered", kToday, 0, 5, "#5", "77"},
      {"today delivered as 0", kToday, 0, 0, "#1", "77"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.slot_rank && c.num != kToday) Key::SaveAddHistory(41, *c.slot_rank, c.num);
    RankingDialog::todayRank = c.today_rank;
    hb->num = c.num;
    // The cases share one row, so this text would still be there if the frame did not rewrite it.
    hb->rankText->text = "stale";
    step();
    if (c.rank_text) {
      EXPECT_TRUE(rank_shown());
      EXPECT_FALSE(absence_shown());
      EXPECT_EQ(hb->rankText->text, c.rank_text);
    } else {
      EXPECT_FALSE(rank_shown());
      EXPECT_TRUE(absence_shown());
    }
    EXPECT_EQ(hb->scoreText->text, c.score_text);
  }
  // The delivered 0 was turned into 1 for every reader.
  EXPECT_EQ(RankingDialog::todayRank, 1);
}

TEST_F(HistoryButtonTest, RanksSettledLaterShowWithoutReopening) {
  Key::SaveAddHistory(300, 0, kToday - 1);
  hb->num = kToday - 1;
  step();
  EXPECT_EQ(hb->rankText->text, "Loading... ");
  // SaveRank takes a ring slot, not a festival number: festival n sits in slot (n - 1) %
  // kHistoryLength, so festival 129 is found at 128 % kHistoryLength.
  Key::SaveRank(3, (kToday - 2) % Key::kHistoryLength);
  step();
  EXPECT_EQ(hb->rankText->text, "#3");
  EXPECT_EQ(hb->scoreText->text, "300");
}

// The ending follows the last digit except where the last two are 11 to 13: 122 gives 122nd, but
// 112 gives 112th.
TEST_F(HistoryButtonTest, TitlesCarryTheFestivalNumberAndItsOrdinal) {
  struct Case {
    int num;
    const char* eng;
  };
  const Case cases[] = {
      {1, "The 1st Chest Beating Festival"},     {2, "The 2nd Chest Beating Festival"},
      {3, "The 3rd Chest Beating Festival"},     {4, "The 4th Chest Beating Festival"},
      {11, "The 11th Chest Beating Festival"},   {12, "The 12th Chest Beating Festival"},
      {13, "The 13th Chest Beating Festival"},   {21, "The 21st Chest Beating Festival"},
      {111, "The 111th Chest Beating Festival"}, {112, "The 112th Chest Beating Festival"},
      {113, "The 113th Chest Beating Festival"}, {122, "The 122nd Chest Beating Festival"},
  };
  for (const Case& c : cases) {
    hb->num = c.num;
    step();
    EXPECT_EQ(hb->numText_eng->text, c.eng);
    EXPECT_EQ(hb->numText->text, "第" + std::to_string(c.num) + "回ボンガロ祭");
    EXPECT_EQ(RankingDialog2::GetOrdinalNumber(c.num), HistoryButton::GetOrdinalNumber(c.num));
  }
}

}  // namespace
}  // namespace bongaro
