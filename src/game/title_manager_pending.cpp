// Calls of TitleManager into features that are not built yet. Each does nothing until its feature
// lands and replaces it here with the real call; nothing below pretends to do the work.
#include "src/game/title_manager.h"

#include "engine/core/time.h"
#include "src/game/festival_calendar.h"
#include "src/online/online_bongaro.h"
#include "src/online/online_bongaro_setup.h"
#include "src/state/key.h"

namespace bongaro {

// Buff manager: the ticket indicator.
void TitleManager::UpdateTicketIndicator() {}

// Festival rollover.
int TitleManager::CurrentFestival() const { return festival_number(engine::utc_now()); }
engine::Routine TitleManager::HoldFestival(int /*todayOld*/, int /*festivalCnt*/, int /*totalScore*/) { co_return; }

// Leave-and-return earnings.
void TitleManager::ChangeBackgroundStatus(bool /*isBackground*/) {}
engine::Routine TitleManager::LeaveDialog() { co_return; }
void TitleManager::on_application_pause(bool /*paused*/) {}
void TitleManager::on_disable() {}

// Barrel event. The gauge maximum comes from the barrel feature; until it exists the gauge never fills.
int TitleManager::taruGaugeMax() const { return static_cast<int>(needPointMax); }
void TitleManager::TaruAnimePlay() {}
void TitleManager::TaruAnimeStop() {}

// Troop.
void TitleManager::ZodezersKeepDistance() {}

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
void TitleManager::RankbarUpdate() {}

}  // namespace bongaro
