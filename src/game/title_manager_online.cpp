// TitleManager's share of the online ranking: registration (with its waits after failures) and the
// periodic upload go through the ranking service on the manager's own object.
#include "src/game/title_manager.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/platform/network.h"
#include "src/online/online_bongaro.h"
#include "src/online/online_bongaro_setup.h"
#include "src/state/key.h"

namespace bongaro {

engine::Routine TitleManager::UserRegister() {
  if (!Key::userid().empty() || isRegister) co_return;
  const bool reachable = engine::network::reachable();
  if (reachable && !registerReachable) {
    // The network is back: whatever failed before may work now.
    registerBackoff.reset();
    registerRetryAt = 0;
  }
  registerReachable = reachable;
  if (engine::time().time_as_double() < registerRetryAt) co_return;
  isRegister = true;
  engine::log::info("数");
  co_await OnlineGetTotal();
  co_await OnlineRegister();
  isRegister = false;
  if (!Key::userid().empty()) {
    registerBackoff.reset();
    registerRetryAt = 0;
  } else {
    registerRetryAt = engine::time().time_as_double() + registerBackoff.next_delay(engine::random());
  }
}

// The service is attached to this object on first use.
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
