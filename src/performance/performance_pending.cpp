// Until their features land these do only what the game already needs from them, and say so.
#include "src/performance/performance_pending.h"

#include <algorithm>

#include "src/game/title_manager.h"
#include "src/state/key.h"

namespace bongaro::pending {

// Buff orbs: there are none to collect yet.
void Touch(TitleManager& /*title*/, int /*id*/, engine::Vec2 /*screen_position*/) {}
void KeySetup(TitleManager& /*title*/, BongaroManager& /*bongaro*/) {}

// The gauge is stored as the barrel feature stores it: clamped to 0 .. the gauge maximum.
void TaruGaugeAdd(TitleManager& title, int add) {
  Key::SaveTaruGauge(std::clamp(Key::taru_gauge() + add, 0, title.taruGaugeMax()));
}

}  // namespace bongaro::pending
