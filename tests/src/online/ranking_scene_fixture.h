#pragma once
// The real game, headless, on a festival day that needs no rollover, with helpers to start play,
// seed other players on the embedded backend and reach the ranking parts of the scene.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "app/bongaro/backend_setup.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "server/server.h"
#include "src/game/festival_calendar.h"
#include "src/game/title_manager.h"
#include "src/online/rankbar.h"
#include "src/online/ranking_dialog.h"
#include "src/state/key.h"
#include "tests/support/game_harness.h"

namespace bongaro::testing {

// 2022-09-03 10:00 UTC lies in festival 3.
inline constexpr const char* kFestival3 = "2022-09-03T10:00:00Z";
inline constexpr int kToday = 3;

inline TitleManager& title_manager() {
  engine::Object* o = engine::find("TitleManager");
  if (!o || !o->get<TitleManager>()) throw std::runtime_error("no TitleManager in the scene");
  return *o->get<TitleManager>();
}
inline RankingDialog& ranking_dialog() { return *title_manager().object()->get<RankingDialog>(); }
inline Rankbar& rankbar() { return *title_manager().object()->get<Rankbar>(); }

// Today's festival is already the saved one, with its history slot, so play starts at once.
inline void settle_today(int daily_score = 0) {
  Key::SaveToday(festival_number(engine::utc_now()));
  Key::SaveAddHistory(0, 0, Key::today());
  Key::SaveDailyScore(static_cast<float>(daily_score));
}

inline void start_playing(GameHarness& game) {
  game.frame();
  ASSERT_TRUE(game.press("titleButton"));
  ASSERT_TRUE(game.press("titleButton"));
  game.run(0.5f);
  ASSERT_TRUE(title_manager().isGameStart);
}

// Another player's record with `score` in festival `festival`.
inline std::string add_player(const std::string& name, int score, int festival) {
  const int k = (festival - 1) % Key::kHistoryLength + 1;
  nlohmann::json r = {{"name", name}, {"first", "2022-09-01 00:00:00Z"}, {"kingCnt", 0}, {"straightwins", 0},
                      {"skin", 1},    {"totalScore", score}};
  for (int i = 1; i <= Key::kHistoryLength; ++i) {
    r["score" + std::to_string(i)] = i == k ? score : 0;
    r["day" + std::to_string(i)] = i == k ? festival : 0;
  }
  return app::embedded_backend()->store().create("bongaro_user", r).object_id;
}

}  // namespace bongaro::testing
