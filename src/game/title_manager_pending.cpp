// Calls of TitleManager into features that are not built yet. Each does nothing until its feature
// lands and replaces it here with the real call; nothing below pretends to do the work.
#include "src/game/title_manager.h"

#include "src/state/key.h"

namespace bongaro {

// Leave-and-return earnings.
void TitleManager::ChangeBackgroundStatus(bool /*isBackground*/) {}
engine::Routine TitleManager::LeaveDialog() { co_return; }
void TitleManager::on_application_pause(bool /*paused*/) {}
void TitleManager::on_disable() {}

// Troop.
void TitleManager::ZodezerCopyAdd(int /*skinid*/, bool /*isBongaro*/) {}
void TitleManager::ZodezersKeepDistance() {}
void TitleManager::KillZodezers() {}

}  // namespace bongaro
