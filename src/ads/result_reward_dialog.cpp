/*
 * Each enabling hides the close control and starts a routine that shows it after kCloseDelay.
 */
#include "src/ads/result_reward_dialog.h"

#include "engine/core/clone_map.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace bongaro {

void ResultRewardDialog::on_enable() {
  if (close) close->set_active(false);
  start_routine(ShowClose());
}

engine::Routine ResultRewardDialog::ShowClose() {
  co_await engine::wait_seconds(kCloseDelay);
  if (close) close->set_active(true);
}

// Both pointers go through the clone map so they follow the copy.
void ResultRewardDialog::remap(const engine::CloneMap& map) {
  close = map.map(close);
  numText = map.map(numText);
}

}  // namespace bongaro
