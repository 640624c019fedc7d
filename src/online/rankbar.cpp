/*
 * Runs the ranking strip: a download fills the shared lists, UpdateRank2 turns them and the live
 * day score into rows, and the fixed step binds rows to pooled objects and draws them. Row and
 * object point at each other, through the row's unit and the object's view; once a row lets go of
 * its unit, the next fixed step takes the object back. The loaded flag gates both the layout and
 * the strip's visibility, so the strip stays hidden until a download brings scores.
 */
#include "src/online/rankbar.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "src/online/online_bongaro.h"
#include "src/online/online_bongaro_setup.h"
#include "src/state/key.h"

namespace bongaro {
namespace {

constexpr const char* kSeparator = "-----------------------";
// Distance beyond the strip's edge over which a label fades out: its half height less the box's
// margin, so the text never leaves the box.
constexpr float kEdgeFade = 4;

constexpr engine::Color kOwnColor = engine::Color::rgb8(250, 196, 60);
constexpr engine::Color kMarkerColor = engine::Color::rgb8(200, 200, 200);

}  // namespace

void Rankbar::start() {
  // Starting from the current score keeps the first fixed step from seeing a score change.
  countOld = Key::dailyScore();
  if (rankBarUnit) rankBarUnit->object()->set_active(false);
  MakeUnits(kUnitsAtStart);
  auto baseline = std::make_shared<RankIcon>();
  baseline->id = "zero";
  // Slightly below zero, so that at a day score of 0 the baseline still counts as a row below the
  // player when the window is chosen.
  baseline->score = -0.1f;
  baseline->isInside = true;
  rankicons.push_back(std::move(baseline));
}

void Rankbar::remap(const engine::CloneMap& map) {
  rankingBar = map.map(rankingBar);
  rankParent = map.map(rankParent);
  rankBarUnit = map.map(rankBarUnit);
  onlineBongaro = map.map(onlineBongaro);
  // The pool and the rows belong to the original board, so a copy starts with neither.
  rankBarUnits.clear();
  rankicons.clear();
}

void Rankbar::MakeUnits(int count) {
  if (!rankBarUnit) return;
  engine::Object* parent = rankParent ? rankParent->object() : rankBarUnit->object()->parent();
  for (int i = 0; i < count; ++i) {
    engine::Object* copy = engine::instantiate(*rankBarUnit->object(), parent);
    copy->set_active(false);
    auto* unit = copy->get<RankBarUnit>();
    unit->isView = false;
    unit->view.reset();
    rankBarUnits.push_back(unit);
  }
}

void Rankbar::BarUpdate() {
  engine::log::info("{}", kSeparator);
  engine::log::info("BarUpdate");
  engine::log::info("{}", kSeparator);
  start_routine(Download());
}

engine::Routine Rankbar::Download() {
  OnlineBongaro& service = onlineBongaro ? *onlineBongaro : online_bongaro_on(object());
  engine::Routine call = service.GetRanking(Key::today(), &ranking_orders, &ranking_scores, &ranking_ids,
                                            &ranking_names, &ranking_skins, nullptr);
  const bool ok = co_await call;
  if (!ok) co_return;
  if (Key::GetDaysIndex(Key::today()) == -1) co_return;

  const std::size_t count = ranking_scores.size();
  isRankingLoad = count > 0;
  engine::log::info("ランキング読み込み {} {}", count, isUpdateFirst);

  // An unregistered player has no record, and an entry without an id is nobody's.
  const std::string& me = Key::userid();
  auto found = me.empty() ? ranking_ids.end() : std::find(ranking_ids.begin(), ranking_ids.end(), me);
  // For a player who is not listed no layout runs here; the periodic one in fixed_update picks up
  // the new lists.
  if (found == ranking_ids.end()) co_return;
  const auto at = static_cast<std::size_t>(found - ranking_ids.begin());
  // Left in, an own entry equal to the live score would rank the player one place too low. Later
  // entries move up by one, which LabelRows makes up for: the entry once at index 4 is now at 3
  // and, below the player, still reads "#5".
  ranking_ids.erase(found);
  if (at < ranking_orders.size()) ranking_orders.erase(ranking_orders.begin() + static_cast<std::ptrdiff_t>(at));
  if (at < ranking_scores.size()) ranking_scores.erase(ranking_scores.begin() + static_cast<std::ptrdiff_t>(at));

  if (isRankingLoad) {
    UpdateRank2(Key::dailyScore(), isUpdateFirst);
    isUpdateFirst = false;
  }
}

void Rankbar::fixed_update() {
  if (rankingBar && rankingBar->active_self() != isRankingLoad) rankingBar->set_active(isRankingLoad);

  // Filling the counter makes the step added next push it past the limit, so a changed score is
  // laid out at once, not up to one interval later.
  if (Key::dailyScore() != countOld) updateCnt = updateInterval;
  updateCnt += engine::time().fixed_delta_time();
  if (updateCnt > updateInterval && isRankingLoad) {
    UpdateRank2(Key::dailyScore(), false);
    countOld = Key::dailyScore();
    updateCnt = 0;
  }

  // Rows without a row object take the first free one; objects whose row let go return.
  for (const auto& row : rankicons) {
    // A row that finds no free object stays undrawn and tries again at the next step.
    if (row->unit) continue;
    for (RankBarUnit* unit : rankBarUnits) {
      if (unit->isView) continue;
      unit->isView = true;
      unit->object()->set_active(true);
      unit->view = row;
      row->unit = unit;
      break;
    }
  }
  for (RankBarUnit* unit : rankBarUnits) {
    if (!unit->isView) continue;
    std::shared_ptr<RankIcon> row = unit->view.lock();
    // The row existing is not enough: one that was released but is still listed may have taken
    // another object in the loop above, and this one must then go back.
    if (row && row->unit.get() == unit) continue;
    unit->isView = false;
    unit->view.reset();
    unit->object()->set_active(false);
  }
  ShowUnits();
}

void Rankbar::ShowUnits() {
  const float height = rankParent ? rankParent->rect().height : 0;
  for (const auto& row : rankicons) {
    RankBarUnit* unit = row->unit.get();
    if (!unit) continue;
    if (unit->rectTransform) unit->rectTransform->anchored_position = {10, row->y};
    if (!unit->text) continue;
    unit->text->text = row->ranktext;
    engine::Color color = engine::Color::white();
    // An unregistered player's id is empty, and that must not mark a row with an empty id as the
    // player's.
    if (row->id == Key::userid() && !row->id.empty())
      color = kOwnColor;
    else if (row->isSplit)
      color = kMarkerColor;
    // Clipped to the strip: never drawn above the box or over the gorilla below it.
    const float outside = std::max(row->y - 0.0f, -height - row->y);
    // Inside the strip `outside` is zero or negative and the label is opaque. With a height of
    // 200, a row at 2 or at -202 is 2 units out and gets alpha 0.5; from 4 units on it is
    // invisible.
    color.a = std::clamp(1.0f - outside / kEdgeFade, 0.0f, 1.0f);
    unit->text->color = color;
  }
}

void Rankbar::Release(RankIcon& row) {
  row.tween.kill();
  if (RankBarUnit* unit = row.unit.get()) {
    // The pool takes it back at the next fixed step; until then it shows nothing.
    if (unit->text) unit->text->text.clear();
  }
  row.unit.reset();
}

void Rankbar::Clean() {
  countOld = 0;
  // The objects are destroyed, not handed back, so the old pointers must be cleared before
  // MakeUnits fills the list again.
  for (RankBarUnit* unit : rankBarUnits) engine::destroy(unit->object());
  rankBarUnits.clear();
  MakeUnits(kUnitsAfterClean);
  ranking_orders.clear();
  ranking_scores.clear();
  ranking_ids.clear();
  for (const auto& row : rankicons) row->tween.kill();
  rankicons.clear();
  // Hides the strip at the next fixed step and stops layouts until a download brings scores again.
  isRankingLoad = false;
}

}  // namespace bongaro
