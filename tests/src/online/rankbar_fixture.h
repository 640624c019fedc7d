#pragma once
// A ranking bar board on a strip 480 units high, with its row template, over an in-memory player
// state, for tests that lay rows out from lists they set themselves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/platform/preference_store.h"
#include "engine/tween/tween_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "src/online/rank_bar_unit.h"
#include "src/online/rankbar.h"
#include "src/state/key.h"

namespace bongaro::testing {

class RankbarTest : public ::testing::Test {
 protected:
  static constexpr float kHeight = 480;
  static constexpr float kFrame = 1.0f / 50;

  void SetUp() override {
    engine::set_preferences(&store);
    Key::Init();
    Key::SaveToday(100);
    Key::SaveAddHistory(0, 0, 100);
    Key::SaveID("me");
    clear_lists();
    engine::install_tweens(engine);

    engine::Object* canvas = engine::Object::create("Canvas");
    canvas->add<engine::ui::RectTransform>();
    canvas->add<engine::ui::Canvas>();
    engine::Object* strip = engine::Object::create("rankingBar", canvas);
    engine::Object* rows = engine::Object::create("rankParent", strip);
    auto& rows_rect = rows->add<engine::ui::RectTransform>();
    rows_rect.size_delta = {240, kHeight};
    engine::Object* unit = engine::Object::create("rankBarUnit", rows);
    auto& u = unit->add<RankBarUnit>();
    u.rectTransform = &unit->add<engine::ui::RectTransform>();
    u.text = &unit->add<engine::ui::Label>();
    unit->set_active(false);

    engine::Object* owner = engine::Object::create("board");
    owner->set_active(false);
    bar = &owner->add<Rankbar>();
    bar->rankingBar = strip;
    bar->rankParent = &rows_rect;
    bar->rankBarUnit = &u;
    owner->set_active(true);
    engine.step(kFrame);  // start-up
  }
  void TearDown() override {
    clear_lists();
    engine::set_preferences(nullptr);
  }

  static void clear_lists() {
    Rankbar::ranking_orders.clear();
    Rankbar::ranking_scores.clear();
    Rankbar::ranking_ids.clear();
    Rankbar::ranking_skins.clear();
    Rankbar::ranking_names.clear();
  }
  // The other players of today, best first (the player's own entry already taken out).
  static void set_list(const std::vector<std::pair<std::string, int>>& entries) {
    clear_lists();
    for (const auto& [id, score] : entries) {
      Rankbar::ranking_ids.push_back(id);
      Rankbar::ranking_scores.push_back(score);
      Rankbar::ranking_orders.push_back(0);
    }
  }
  // Lays the rows out around the player's day score.
  void layout(int score, bool at_once) {
    Key::SaveDailyScore(static_cast<float>(score));
    bar->isRankingLoad = true;
    bar->UpdateRank2(score, at_once);
  }
  void frames(float seconds) {
    for (float t = 0; t < seconds; t += kFrame) engine.step(kFrame);
  }

  const RankIcon* row(const std::string& id) const {
    for (const auto& r : bar->rankicons)
      if (r->id == id) return r.get();
    return nullptr;
  }
  // Ids in display order.
  std::vector<std::string> order() const {
    std::vector<std::string> out;
    for (const auto& r : bar->rankicons) out.push_back(r->id);
    return out;
  }
  std::string label(const std::string& id) const {
    const RankIcon* r = row(id);
    return r ? r->ranktext : "<no row " + id + ">";
  }
  // The row objects that exist under the strip, the hidden template left out.
  int unit_objects() const {
    int n = 0;
    for (engine::Object* c : bar->rankParent->object()->children())
      if (c != bar->rankBarUnit->object() && !c->destroy_pending()) ++n;
    return n;
  }

  engine::PreferenceStore store;
  engine::Engine engine;
  Rankbar* bar = nullptr;
};

}  // namespace bongaro::testing
