#include "src/game/start_manager.h"

#include <chrono>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/platform/device.h"
#include "engine/platform/splash.h"
#include "src/game/version_dialog.h"

namespace bongaro {

StartManager::~StartManager() {
  if (att_task_.joinable()) att_task_.join();
}

void StartManager::start() { start_routine(StartRoutine()); }

void StartManager::ATTDialog() {
  if (att_task_.joinable()) return;
  // No dialog on this platform: the step only takes its time and reports that it is done.
  try {
    att_task_ = std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ATTDialogShown.store(true);
    });
  } catch (const std::system_error&) {
    // Where no thread can start, the step is simply done.
    ATTDialogShown.store(true);
  }
}

engine::Routine StartManager::StartRoutine() {
  while (!engine::splash_finished()) co_await engine::next_frame();
  ATTDialog();
  // A headless run waits for the step here so that its simulated time does not depend on how
  // fast the machine runs frames meanwhile.
  if (engine::device::headless() && att_task_.joinable()) att_task_.join();
  auto consent_done = engine::wait_until([this] { return ATTDialogShown.load(); });
  co_await consent_done;
  if (versionDialog) co_await versionDialog->VersionCheck();
  bool blocked = versionDialog && versionDialog->dialogVersion && versionDialog->dialogVersion->active_self();
  engine::log::info("{}", blocked ? "True" : "False");
  if (!blocked) {
    engine::log::info("メインシーンに移動");
    engine::scenes().load(kGameScene);
  }
}

}  // namespace bongaro
