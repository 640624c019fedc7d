// Calls of TitleManager into features that are not built yet. Each does nothing until its feature
// lands and replaces it here with the real call; nothing below pretends to do the work.
#include "src/game/title_manager.h"

#include <algorithm>

#include "engine/core/time.h"
#include "src/game/festival_calendar.h"
#include "src/online/online_bongaro.h"
#include "src/online/online_bongaro_setup.h"
#include "src/state/key.h"

namespace bongaro {

// Buff manager: the ticket indicator.
void TitleManager::UpdateTicketIndicator() {}

// Leave-and-return earnings.
void TitleManager::ChangeBackgroundStatus(bool /*isBackground*/) {}
engine::Routine TitleManager::LeaveDialog() { co_return; }
void TitleManager::on_application_pause(bool /*paused*/) {}
void TitleManager::on_disable() {}

// Barrel event. The gauge maximum comes from the barrel feature; until it exists the gauge never fills.
int TitleManager::taruGaugeMax() const { return static_cast<int>(needPointMax); }
void TitleManager::TaruAnimePlay() {}
void TitleManager::TaruAnimeStop() {}
// Stored as the barrel feature stores it: clamped to 0 .. the gauge maximum.
void TitleManager::TaruGaugeAdd(int add) {
  Key::SaveTaruGauge(std::clamp(Key::taru_gauge() + add, 0, taruGaugeMax()));
}

// Troop.
void TitleManager::ZodezersKeepDistance() {}
void TitleManager::KillZodezers() {}

// Store review prompt.
engine::Routine TitleManager::ShowReviewCoroutine() { co_return; }

// Online ranking service (on this object; attached there on first use) and ranking bars.
engine::Routine TitleManager::OnlineGetTotal() {
  engine::Routine call = online_bongaro_on(object()).GetTotal(
      [](int count) { Key::SaveName("ゴリラ" + std::to_string(count)); });
  co_await call;
}
engine::Routine TitleManager::OnlineRegister() {
  engine::Routine call = online_bongaro_on(object()).UserRegister();
  co_await call;
}
engine::Routine TitleManager::OnlineSetUser() {
  engine::Routine call = online_bongaro_on(object()).SetUser();
  co_await call;
}

}  // namespace bongaro
