// TitleManager's share of the online ranking: registration and the periodic upload go through the
// ranking service on the manager's own object.
#include "src/game/title_manager.h"

#include <string>

#include "src/online/online_bongaro.h"
#include "src/online/online_bongaro_setup.h"
#include "src/state/key.h"

namespace bongaro {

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
