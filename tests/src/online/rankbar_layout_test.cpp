// The ranking bar board's layout: markers in wide gaps, the visible window, ties, the first and
// later layouts, removal of rows that left, and the reset.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "tests/src/online/rankbar_fixture.h"

namespace bongaro::testing {
namespace {

struct MarkerCase {
  int gap;
  std::vector<int> markers;  // marker numbers, each placed 500 x number below the upper entry
};
class RankbarMarkers : public RankbarTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(RankbarMarkers, WideGapsGetOneMarkerPerFull500PointsBelowTheUpperScore) {
  const MarkerCase& c = GetParam();
  // "upper" and "lower" are neighbours c.gap apart; the player is just below "lower".
  set_list({{"upper", 1000 + c.gap}, {"lower", 1000}});
  layout(900, true);
  std::vector<int> found;
  for (const auto& r : bar->rankicons)
    if (r->isSplit) {
      found.push_back(r->splitNum);
      EXPECT_EQ(r->id, "upper_" + std::to_string(r->splitNum));
      EXPECT_FLOAT_EQ(r->score, static_cast<float>(1000 + c.gap - 500 * r->splitNum));
      EXPECT_EQ(r->ranktext, "#1'" + std::to_string(r->splitNum));
    }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, c.markers);
  EXPECT_EQ(label("upper"), "#1");
  EXPECT_EQ(label("lower"), "#2");
  EXPECT_EQ(label("me"), "#3 YOU");
}

INSTANTIATE_TEST_SUITE_P(Gaps, RankbarMarkers,
                         ::testing::Values(MarkerCase{1200, {1, 2}}, MarkerCase{1000, {1}}, MarkerCase{501, {1}},
                                           MarkerCase{500, {}}, MarkerCase{499, {}}));

TEST_F(RankbarTest, MarkersGoAtOnceWhenTheirGapNarrows) {
  set_list({{"upper", 2200}, {"lower", 1000}});
  layout(900, true);
  ASSERT_NE(row("upper_2"), nullptr);
  set_list({{"upper", 1400}, {"lower", 1000}});
  layout(900, false);
  EXPECT_EQ(row("upper_1"), nullptr);
  EXPECT_EQ(row("upper_2"), nullptr);
  EXPECT_NE(row("upper"), nullptr);
}

TEST_F(RankbarTest, AGapWiderThanTheWindowFillsItWithTheMarkersNearestThePlayer) {
  // 10,000 points above the player: 19 markers, of which the ten nearest take the rows above.
  set_list({{"upper", 10100}, {"lower", 50}});
  layout(100, true);
  for (int l = 10; l <= 19; ++l) {
    SCOPED_TRACE(l);
    const RankIcon* marker = row("upper_" + std::to_string(l));
    ASSERT_NE(marker, nullptr);
    EXPECT_FLOAT_EQ(marker->score, static_cast<float>(10100 - 500 * l));
    EXPECT_EQ(marker->ranktext, "#1'" + std::to_string(l));
  }
  EXPECT_EQ(row("upper_9"), nullptr);
  EXPECT_EQ(row("upper"), nullptr) << "the entry itself lies beyond the rows above";
  EXPECT_EQ(label("me"), "#2 YOU");
  EXPECT_EQ(label("lower"), "#3");
  const std::vector<std::string> shown = order();
  EXPECT_EQ(shown.front(), "upper_10");
  EXPECT_EQ(shown.back(), "zero");
}

struct WindowCase {
  int above, below;             // other players on each side
  int shown_above, shown_below;  // rows inside the strip, the baseline counted below
};
class RankbarWindow : public RankbarTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(RankbarWindow, HoldsNineOthersFourAboveAndFiveBelowWhenBothSidesCan) {
  const WindowCase& c = GetParam();
  std::vector<std::pair<std::string, int>> list;
  // Steps of 100 keep every gap below 500: no markers.
  for (int i = c.above; i >= 1; --i) list.push_back({"a" + std::to_string(i), 5000 + 100 * i});
  for (int i = 1; i <= c.below; ++i) list.push_back({"b" + std::to_string(i), 5000 - 100 * i});
  set_list(list);
  layout(5000, true);

  const RankIcon* me = row("me");
  ASSERT_NE(me, nullptr);
  int in_above = 0, in_below = 0;
  bool top_edge = false, bottom_edge = false;
  for (const auto& r : bar->rankicons) {
    top_edge |= r->ynext == 0;
    bottom_edge |= r->ynext == -kHeight;
    if (r.get() == me || r->ynext > 0 || r->ynext < -kHeight) continue;
    (r->score >= me->score ? in_above : in_below) += 1;
  }
  EXPECT_EQ(in_above, c.shown_above);
  EXPECT_EQ(in_below, c.shown_below);
  // The window's ends sit on the strip's edges, and better scores stand higher.
  EXPECT_TRUE(top_edge);
  EXPECT_TRUE(bottom_edge);
  for (std::size_t i = 1; i < bar->rankicons.size(); ++i)
    EXPECT_GT(bar->rankicons[i - 1]->ynext, bar->rankicons[i]->ynext) << bar->rankicons[i]->id;
}

INSTANTIATE_TEST_SUITE_P(Sides, RankbarWindow,
                         ::testing::Values(WindowCase{2, 12, 2, 7}, WindowCase{8, 12, 4, 5}, WindowCase{8, 2, 6, 3}));

TEST_F(RankbarTest, ATiedPlayerRanksAboveThePlayer) {
  set_list({{"top", 1200}, {"tied", 1000}, {"low", 10}});
  layout(1000, true);
  EXPECT_EQ(label("top"), "#1");
  EXPECT_EQ(label("tied"), "#2");
  EXPECT_EQ(label("me"), "#3 YOU");
  // Below the player the lists no longer hold the player's own entry: one place more.
  EXPECT_EQ(label("low"), "#4");
  EXPECT_GT(row("tied")->ynext, row("me")->ynext);
  EXPECT_EQ(order(), (std::vector<std::string>{"top", "tied", "me", "low", "zero"}));
}

TEST_F(RankbarTest, TheFirstLayoutPlacesRowsAtOnceLaterOnesAnimateOverTheInterval) {
  set_list({{"a", 900}, {"b", 700}, {"c", 100}});
  layout(500, true);
  for (const auto& r : bar->rankicons) EXPECT_EQ(r->y, r->ynext) << r->id;

  const float before = row("b")->y;
  layout(800, false);  // the player overtakes "b"
  const RankIcon* b = row("b");
  EXPECT_NE(b->ynext, before);
  EXPECT_EQ(b->y, before);
  frames(1.0f);
  EXPECT_NE(b->y, before);
  EXPECT_NE(b->y, b->ynext);
  frames(1.5f);
  for (const auto& r : bar->rankicons) EXPECT_EQ(r->y, r->ynext) << r->id;
  EXPECT_EQ(label("b"), "#3");
  EXPECT_EQ(label("me"), "#2 YOU");
}

TEST_F(RankbarTest, RowsThatLeftTheRankingSlideOutAndGoOnceOutsideTheStrip) {
  engine::log::Capture log;
  // "gone" stands right below the player, then leaves; enough players stay below that the
  // window no longer reaches the end of the order, where it goes.
  std::vector<std::pair<std::string, int>> stay = {{"a", 900}};
  for (int i = 1; i <= 8; ++i) stay.push_back({"b" + std::to_string(i), 500 - 50 * i});
  std::vector<std::pair<std::string, int>> first = stay;
  first.insert(first.begin() + 1, {"gone", 460});
  set_list(first);
  layout(500, true);
  ASSERT_GE(row("gone")->y, -kHeight);
  set_list(stay);
  layout(500, false);
  ASSERT_NE(row("gone"), nullptr);  // still sliding
  frames(2.5f);
  layout(500, false);
  EXPECT_EQ(row("gone"), nullptr);
  EXPECT_TRUE(log.contains("範囲外 gone"));
  EXPECT_TRUE(log.contains("削除 460 gone"));
}

TEST_F(RankbarTest, WithoutARecordThePlayerHasNoRowAndOthersKeepTheirPlaces) {
  Key::SaveID("");
  set_list({{"a", 900}, {"b", 400}, {"c", 100}});
  layout(500, true);
  EXPECT_EQ(order(), (std::vector<std::string>{"a", "b", "c", "zero"}));
  EXPECT_EQ(label("a"), "#1");
  EXPECT_EQ(label("b"), "#2");
  EXPECT_EQ(label("c"), "#3");
}

TEST_F(RankbarTest, WithADozenPlayersEveryDrawnLabelLiesInTheStripAndNoTwoOverlap) {
  // The scores that stacked labels on each other and drew them over the box and the gorilla:
  // one far ahead, a few close together, ties at the bottom; the player at each of three places.
  const std::vector<std::pair<std::string, int>> dozen = {
      {"p1", 1099998}, {"p2", 3000}, {"p3", 1200}, {"p4", 800}, {"p5", 450}, {"p6", 300},
      {"p7", 120},     {"p8", 60},   {"p9", 30},   {"p10", 1},  {"p11", 0},  {"p12", 0}};
  constexpr float kLabel = 26;  // the labels' height
  for (int score : {1, 500, 5000}) {
    SCOPED_TRACE(score);
    set_list(dozen);
    layout(score, true);
    engine.step(kFrame);
    std::vector<float> drawn;
    for (RankBarUnit* u : bar->rankBarUnits) {
      if (!u->isView || u->text->text.empty() || u->text->color.a <= 0) continue;
      const float y = u->rectTransform->anchored_position.y;
      // The label's centre at most a few units beyond the edge (the box has a margin of 14).
      EXPECT_LE(y, 4.0f) << u->text->text << " drawn above the strip";
      EXPECT_GE(y, -kHeight - 4.0f) << u->text->text << " drawn below the strip";
      drawn.push_back(y);
    }
    EXPECT_GE(drawn.size(), 9u) << "the player and the others of the window (the baseline has no label)";
    std::sort(drawn.begin(), drawn.end());
    for (std::size_t i = 1; i < drawn.size(); ++i)
      EXPECT_GE(drawn[i] - drawn[i - 1], kLabel - 0.5f) << "two labels overlap at " << drawn[i];
  }
}

TEST_F(RankbarTest, RowObjectsComeFromThePoolAndShowTheirRows) {
  EXPECT_EQ(bar->rankBarUnits.size(), 30u) << "the pool it starts with";
  EXPECT_EQ(unit_objects(), 30);
  set_list({{"a", 900}, {"b", 100}});
  layout(500, true);
  engine.step(kFrame);
  EXPECT_TRUE(bar->rankingBar->active_self());
  int in_use = 0;
  for (RankBarUnit* u : bar->rankBarUnits) {
    EXPECT_EQ(u->object()->active_self(), u->isView);
    if (!u->isView) continue;
    ++in_use;
    auto r = u->view.lock();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->unit.get(), u);
    EXPECT_EQ(u->text->text, r->ranktext);
    EXPECT_EQ(u->rectTransform->anchored_position.x, 10);
    EXPECT_EQ(u->rectTransform->anchored_position.y, r->y);
  }
  EXPECT_EQ(in_use, static_cast<int>(bar->rankicons.size()));

  // A marker that goes gives its row object back.
  set_list({{"a", 2000}, {"b", 100}});
  layout(500, false);
  engine.step(kFrame);
  ASSERT_NE(row("a_2"), nullptr);
  set_list({{"a", 900}, {"b", 100}});
  layout(500, false);
  engine.step(kFrame);
  int still = 0;
  for (RankBarUnit* u : bar->rankBarUnits) still += u->isView ? 1 : 0;
  EXPECT_EQ(still, static_cast<int>(bar->rankicons.size()));
}

TEST_F(RankbarTest, CleanLeavesNoRowsNoListsAndAFreshPoolOf40) {
  set_list({{"a", 900}, {"b", 100}});
  layout(500, true);
  engine.step(kFrame);
  bar->Clean();
  EXPECT_FALSE(bar->isRankingLoad);
  EXPECT_TRUE(bar->rankicons.empty());
  EXPECT_TRUE(Rankbar::ranking_scores.empty());
  EXPECT_TRUE(Rankbar::ranking_ids.empty());
  engine.step(kFrame);
  EXPECT_FALSE(bar->rankingBar->active_self());
  EXPECT_EQ(bar->rankBarUnits.size(), 40u);
  EXPECT_EQ(unit_objects(), 40);
  for (RankBarUnit* u : bar->rankBarUnits) EXPECT_FALSE(u->isView);

  // The next layouts go without a baseline row.
  set_list({{"a", 900}, {"b", 100}});
  layout(500, false);
  EXPECT_EQ(row("zero"), nullptr);
  EXPECT_EQ(order(), (std::vector<std::string>{"a", "me", "b"}));
}

}  // namespace
}  // namespace bongaro::testing
