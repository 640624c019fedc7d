// The ranking bar strip in the running game: loaded after the first automatic upload from the
// embedded backend, re-laid when the day score changes, and hidden while nothing is loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ui/graphic.h"
#include "tests/src/online/ranking_scene_fixture.h"

namespace bongaro::testing {
namespace {

std::string label_of(const std::string& id) {
  for (const auto& r : rankbar().rankicons)
    if (r->id == id) return r->ranktext;
  return "<no row>";
}

// The texts the strip draws now.
std::vector<std::string> drawn() {
  std::vector<std::string> out;
  for (RankBarUnit* u : rankbar().rankBarUnits)
    if (u->isView && !u->text->text.empty()) out.push_back(u->text->text);
  return out;
}

TEST(RankbarInGame, LoadsAfterTheFirstUploadAndFollowsTheDayScore) {
  GameHarness game(kFestival3);
  game.options().no_backend = false;
  ASSERT_TRUE(game.start());
  settle_today(120);
  const std::string alpha = add_player("alpha", 500, kToday);
  const std::string beta = add_player("beta", 200, kToday);
  const std::string gamma = add_player("gamma", 50, kToday);
  add_player("yesterday", 900, kToday - 1);
  EXPECT_FALSE(rankbar().rankingBar->active_self());
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  game.run(3);

  ASSERT_TRUE(rankbar().isRankingLoad);
  EXPECT_TRUE(rankbar().rankingBar->active_self());
  // The player's own entry is out of the lists; the others keep the download's order.
  EXPECT_EQ(Rankbar::ranking_ids, (std::vector<std::string>{alpha, beta, gamma}));
  EXPECT_EQ(label_of(alpha), "#1");
  EXPECT_EQ(label_of(beta), "#2");
  EXPECT_EQ(label_of(Key::userid()), "#3 YOU");
  EXPECT_EQ(label_of(gamma), "#4");
  auto texts = drawn();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "#3 YOU"), texts.end());

  // A higher day score moves the player past "beta" at the next fixed step, without a download.
  Key::SaveDailyScore(250);
  game.frame();
  game.frame();
  EXPECT_EQ(label_of(Key::userid()), "#2 YOU");
  EXPECT_EQ(label_of(beta), "#3");
}

TEST(RankbarInGame, StaysHiddenWhileNothingCouldBeLoaded) {
  GameHarness game(kFestival3);
  ASSERT_TRUE(game.start());
  settle_today(10);
  ASSERT_NO_FATAL_FAILURE(start_playing(game));
  rankbar().BarUpdate();
  game.run(1);
  EXPECT_TRUE(game.log.contains("エラー　オフライン"));
  EXPECT_FALSE(rankbar().isRankingLoad);
  EXPECT_FALSE(rankbar().rankingBar->active_self());
}

}  // namespace
}  // namespace bongaro::testing
