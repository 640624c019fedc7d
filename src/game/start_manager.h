#pragma once
// The start scene's controller: waits for the splash, passes the tracking-consent step, runs the
// version gate and enters the game scene unless this version must update.
#include <atomic>
#include <thread>

#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace bongaro {

class VersionDialog;

class StartManager : public engine::ComponentOf<StartManager> {
 public:
  static constexpr const char* kGameScene = "V2_Game";

  VersionDialog* versionDialog = nullptr;
  // Set by the consent step, which runs off the main thread.
  std::atomic<bool> ATTDialogShown{false};

  StartManager() = default;
  StartManager(const StartManager& other) : ComponentOf(other), versionDialog(other.versionDialog) {}
  ~StartManager() override;

  void start() override;

 private:
  engine::Routine StartRoutine();
  void ATTDialog();
  std::thread att_task_;
};

}  // namespace bongaro
