#pragma once
// Shared steps of the festival, points and quiz tests on the in-process game.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "src/game/festival_calendar.h"
#include "src/game/title_manager.h"
#include "src/state/key.h"
#include "tests/support/game_harness.h"

namespace bongaro::testing {

inline TitleManager& title() {
  engine::Object* o = engine::find("TitleManager");
  if (!o || !o->get<TitleManager>()) throw std::runtime_error("no TitleManager in the scene");
  return *o->get<TitleManager>();
}

inline bool shown(const engine::Object* o) { return o && o->active_self(); }
template <class C>
bool shown(const C* c) {
  return c && c->object()->active_self();
}

// Two presses of the title button and the title animation; play starts (and with it the day check).
inline void press_title(GameHarness& game) {
  game.frame();  // the title shows from the first frame on
  ASSERT_TRUE(game.press("titleButton"));
  ASSERT_TRUE(game.press("titleButton"));
  game.run(0.5f);
}

// The festival of the harness's clock is already held, so play starts without a rollover.
inline void start_playing_on_the_current_festival(GameHarness& game) {
  Key::SaveToday(festival_number(engine::utc_now()));
  ASSERT_NO_FATAL_FAILURE(press_title(game));
  ASSERT_TRUE(title().isGameStart);
}

}  // namespace bongaro::testing
