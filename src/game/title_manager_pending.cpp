// Calls of TitleManager into features that are not built yet. Each does nothing until its feature
// lands and replaces it here with the real call; nothing below pretends to do the work.
#include "src/game/title_manager.h"

#include <algorithm>

#include "src/state/key.h"

namespace bongaro {

// Buff manager: the ticket indicator.
void TitleManager::UpdateTicketIndicator() {}

// Barrel event. The gauge maximum comes from the barrel feature; until it exists the gauge never fills.
int TitleManager::taruGaugeMax() const { return static_cast<int>(needPointMax); }
void TitleManager::TaruAnimePlay() {}
void TitleManager::TaruAnimeStop() {}
// Stored as the barrel feature stores it: clamped to 0 .. the gauge maximum.
void TitleManager::TaruGaugeAdd(int add) {
  Key::SaveTaruGauge(std::clamp(Key::taru_gauge() + add, 0, taruGaugeMax()));
}

// Store review prompt.
void TitleManager::ReviewDialog() {}
engine::Routine TitleManager::ShowReviewCoroutine() { co_return; }

}  // namespace bongaro
