// Cost of one layout of the ranking bar strip against a full ranking of 500 other players, in
// microseconds per layout: with the player standing still (rows re-animated toward the same
// places), climbing past entries (rows enter, leave and get markers), and placed at once.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/platform/preference_store.h"
#include "engine/tween/tween_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "src/online/rank_bar_unit.h"
#include "src/online/rankbar.h"
#include "src/state/key.h"

namespace {

using bongaro::Key;
using bongaro::Rankbar;

constexpr int kEntries = 500;

struct Board {
  engine::PreferenceStore store;
  engine::Engine engine;
  Rankbar* bar = nullptr;

  Board() {
    engine::log::configure(engine::log::Level::warn);
    engine::set_preferences(&store);
    Key::Init();
    Key::SaveToday(100);
    Key::SaveAddHistory(0, 0, 100);
    Key::SaveID("me");
    engine::install_tweens(engine);
    engine::Object* canvas = engine::Object::create("Canvas");
    canvas->add<engine::ui::RectTransform>();
    canvas->add<engine::ui::Canvas>();
    engine::Object* rows = engine::Object::create("rankParent", canvas);
    auto& rect = rows->add<engine::ui::RectTransform>();
    rect.size_delta = {122, 532};
    engine::Object* unit = engine::Object::create("rankBarUnit", rows);
    auto& u = unit->add<bongaro::RankBarUnit>();
    u.rectTransform = &unit->add<engine::ui::RectTransform>();
    u.text = &unit->add<engine::ui::Label>();
    unit->set_active(false);
    engine::Object* owner = engine::Object::create("board");
    owner->set_active(false);
    bar = &owner->add<Rankbar>();
    bar->rankParent = &rect;
    bar->rankBarUnit = &u;
    owner->set_active(true);
    engine.step(0.02f);

    Rankbar::ranking_ids.clear();
    Rankbar::ranking_scores.clear();
    Rankbar::ranking_orders.clear();
    // Scores 10 apart, with a gap of 600 every 25 entries so that markers appear.
    int score = 20000;
    for (int i = 0; i < kEntries; ++i) {
      Rankbar::ranking_ids.push_back("player" + std::to_string(i));
      Rankbar::ranking_scores.push_back(score);
      Rankbar::ranking_orders.push_back(0);
      score -= i % 25 == 24 ? 600 : 10;
    }
    bar->isRankingLoad = true;
  }
  ~Board() { engine::set_preferences(nullptr); }

  // Outside the timing: the row animations run to their ends (the tween manager drops the ones
  // the layouts replaced), as they do between the layouts of a game.
  void settle(benchmark::State& state) {
    state.PauseTiming();
    for (int i = 0; i < 9; ++i) engine.step(0.25f);
    state.ResumeTiming();
  }
};

void BM_RankLayout_Steady(benchmark::State& state) {
  Board b;
  const int now = 9000;
  Key::SaveDailyScore(now);
  b.bar->UpdateRank2(now, true);
  std::int64_t n = 0;
  for (auto _ : state) {
    b.bar->UpdateRank2(now, false);
    if (++n % 64 == 0) b.settle(state);
  }
  state.counters["rows"] = static_cast<double>(b.bar->rankicons.size());
}
BENCHMARK(BM_RankLayout_Steady)->Unit(benchmark::kMicrosecond);

void BM_RankLayout_Climbing(benchmark::State& state) {
  Board b;
  int now = 1000;
  Key::SaveDailyScore(now);
  b.bar->UpdateRank2(now, true);
  std::int64_t n = 0;
  for (auto _ : state) {
    now += 7;
    if (now > 21000) now = 1000;
    Key::SaveDailyScore(now);
    b.bar->UpdateRank2(now, false);
    if (++n % 8 == 0) b.settle(state);
  }
  state.counters["rows"] = static_cast<double>(b.bar->rankicons.size());
}
BENCHMARK(BM_RankLayout_Climbing)->Unit(benchmark::kMicrosecond);

void BM_RankLayout_AtOnce(benchmark::State& state) {
  Board b;
  int now = 1000;
  for (auto _ : state) {
    now = now >= 21000 ? 1000 : now + 7;
    Key::SaveDailyScore(now);
    b.bar->UpdateRank2(now, true);
  }
  state.counters["rows"] = static_cast<double>(b.bar->rankicons.size());
}
BENCHMARK(BM_RankLayout_AtOnce)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
